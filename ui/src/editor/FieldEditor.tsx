// One editor per catalog field of the edited action, chosen by the field's kind, with the
// side buttons that fill a field from outside the page: Pick, Detect and Browse.
import { useId } from "react";
import { Camera, Crosshair, FolderOpen, WandSparkles } from "lucide-react";
import type { Action, JsonValue, OperationField } from "../catalog";
import { canPick } from "../actions/InlineEditor";
import type { FieldInputProps } from "../actions/FieldInput";
import { FieldInput } from "../actions/FieldInput";
import { TargetPicture } from "../actions/TargetPicture";
import { getOperation } from "../catalog";
import { canDetect, currentColumns, frameNameProblem, toggleColumn } from "./fields";
import { CODE_INPUT, FIELD_INPUT, FIELD_LABEL, SIDE_BUTTON } from "./styles";

export interface FieldEditorProps {
  field: OperationField;
  /** The working copy the field belongs to. */
  action: Action;
  setField(name: string, value: JsonValue): void;
  picking: boolean;
  onPick(): void;
  recapturing: boolean;
  onRecapture(): void;
  detected: readonly string[];
  detecting: boolean;
  onDetect(): void;
  onBrowse(field: OperationField): void;
}

function DetectButton({ detecting, onDetect }: Pick<FieldEditorProps, "detecting" | "onDetect">) {
  return (
    <button
      type="button"
      title="Detect columns from CSV"
      aria-label="Detect columns"
      disabled={detecting}
      className={`${SIDE_BUTTON} bg-purple-600 hover:bg-purple-700 disabled:cursor-wait disabled:bg-purple-800`}
      onClick={onDetect}
    >
      <WandSparkles size={16} aria-hidden="true" />
    </button>
  );
}

/** The box of detected names under the "columns" field; a tick toggles a name in the list. */
function ColumnChecklist({
  names,
  value,
  onToggle,
}: {
  names: readonly string[];
  value: JsonValue | undefined;
  onToggle(name: string): void;
}) {
  const chosen = currentColumns(value);
  return (
    <div
      data-testid="column-checklist"
      className="mt-2 max-h-48 overflow-y-auto rounded-md border border-zinc-700 bg-zinc-800/50 p-3"
    >
      <div className="mb-2 text-xs font-medium text-zinc-300">Select columns:</div>
      <div className="flex flex-col gap-1.5">
        {names.map((name, i) => (
          <label
            key={i}
            className="flex cursor-pointer items-center gap-2 rounded px-1 hover:bg-zinc-700/30"
          >
            <input
              type="checkbox"
              className="h-4 w-4 shrink-0"
              checked={chosen.includes(name)}
              onChange={() => onToggle(name)}
            />
            <span className="text-sm text-zinc-200">{name}</span>
          </label>
        ))}
      </div>
    </div>
  );
}

export function FieldEditor(props: FieldEditorProps) {
  const id = useId();
  const listId = useId();
  const { field, action, setField, detected } = props;
  const value = action[field.name];
  const plain = (extra: Partial<FieldInputProps> = {}) => (
    <FieldInput
      id={id}
      dialogInput
      required={field.required}
      field={field}
      value={value}
      className={FIELD_INPUT}
      onChange={(next) => setField(field.name, next)}
      {...extra}
    />
  );

  let editor;
  let below = null;
  switch (field.type) {
    case "number":
      editor = (
        <div className="flex gap-2">
          {plain()}
          {canPick(action, field) && (
            <button
              type="button"
              title="Click anywhere on screen to set position"
              disabled={props.picking}
              className={`${SIDE_BUTTON} bg-purple-600 hover:bg-purple-700 disabled:cursor-wait disabled:bg-purple-800`}
              onClick={props.onPick}
            >
              <Crosshair size={16} aria-hidden="true" />
              {props.picking ? "Picking..." : "Pick"}
            </button>
          )}
          {canPick(action, field) && action.type === "click" && (
            <button
              type="button"
              title="Take the picture of the target at this position again"
              disabled={props.picking || props.recapturing}
              className={`${SIDE_BUTTON} bg-zinc-600 hover:bg-zinc-500 disabled:cursor-wait disabled:bg-zinc-700`}
              onClick={props.onRecapture}
            >
              <Camera size={16} aria-hidden="true" />
              {props.recapturing ? "Capturing..." : "Recapture"}
            </button>
          )}
        </div>
      );
      break;
    case "image":
      editor = (
        <div className="flex items-center gap-3">
          <TargetPicture action={action} size={128} />
          <p className="text-xs text-zinc-400">
            {action.image
              ? "Played by finding this picture on the screen; the dot is where the click lands."
              : "No picture: the click plays at its position. Pick or Recapture takes one."}
            {typeof action.window === "string" && action.window !== "" && (
              <span className="mt-1 block text-zinc-300">In "{action.window}"</span>
            )}
          </p>
        </div>
      );
      break;
    case "text": {
      const detect = canDetect(field);
      const suggest = field.name === "column" && detected.length > 0;
      editor = (
        <div className="flex gap-2">
          {plain({ list: suggest ? listId : undefined })}
          {suggest && (
            <datalist id={listId}>
              {detected.map((name, i) => (
                <option key={i} value={name} />
              ))}
            </datalist>
          )}
          {detect && <DetectButton detecting={props.detecting} onDetect={props.onDetect} />}
        </div>
      );
      const problem = frameNameProblem(getOperation(action.type)?.codeTemplate ?? "", field, value);
      if (problem !== null) {
        below = (
          <p role="alert" className="mt-1 text-xs text-red-400">
            {problem}
          </p>
        );
      } else if (field.name === "columns" && detected.length > 0) {
        below = (
          <ColumnChecklist
            names={detected}
            value={value}
            onToggle={(name) => setField(field.name, toggleColumn(value, name))}
          />
        );
      }
      break;
    }
    case "file":
      editor = (
        <div className="flex gap-2">
          {plain()}
          <button
            type="button"
            className={`${SIDE_BUTTON} bg-blue-600 hover:bg-blue-700`}
            onClick={() => props.onBrowse(field)}
          >
            <FolderOpen size={16} aria-hidden="true" />
            Browse
          </button>
        </div>
      );
      break;
    case "textarea":
      editor = plain({ className: `${FIELD_INPUT} resize-y`, rows: 4 });
      break;
    case "code":
      editor = plain({ codeClassName: CODE_INPUT, rows: 6 });
      break;
    case "select":
      editor = plain();
      break;
    default:
      return null;
  }
  return (
    <div className="flex flex-col gap-2" data-testid={`field-${field.name}`}>
      {/* A picture is no control: its name is a plain caption. */}
      {field.type === "image" ? (
        <span className={FIELD_LABEL}>{field.label}</span>
      ) : (
        <label htmlFor={id} className={FIELD_LABEL}>
          {field.label}
        </label>
      )}
      <div>
        {editor}
        {below}
      </div>
    </div>
  );
}
