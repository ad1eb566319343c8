// One editor per catalog field of the edited action, chosen by the field's kind, with the
// side buttons that fill a field from outside the page: Pick, Detect and Browse.
import { useId } from "react";
import { Camera, FolderOpen, WandSparkles } from "lucide-react";
import type { Action, JsonValue, OperationField } from "../catalog";
import type { FieldInputProps } from "../shared/FieldInput";
import { FieldRow } from "../shared/FieldRow";
import { TargetPicture } from "../shared/TargetPicture";
import { getOperation } from "../catalog";
import {
  canDetect,
  canPick,
  currentColumns,
  frameNameProblem,
  toggleColumn,
} from "../shared/fields";
import { PickButton } from "../shared/pick";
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
  const listId = useId();
  const { field, action, setField, detected } = props;
  const value = action[field.name];
  let side;
  let below = null;
  let input: Partial<FieldInputProps> = {};
  switch (field.type) {
    case "number":
      side = canPick(action, field) && (
        <>
          <PickButton picking={props.picking} onPick={props.onPick} className={SIDE_BUTTON} />
          {action.type === "click" && (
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
        </>
      );
      break;
    case "image":
      // A picture is no control: its name is a plain caption.
      return (
        <div className="flex flex-col gap-2" data-testid={`field-${field.name}`}>
          <span className={FIELD_LABEL}>{field.label}</span>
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
        </div>
      );
    case "text": {
      const suggest = field.name === "column" && detected.length > 0;
      if (suggest) input = { list: listId };
      side = (
        <>
          {suggest && (
            <datalist id={listId}>
              {detected.map((name, i) => (
                <option key={i} value={name} />
              ))}
            </datalist>
          )}
          {canDetect(field) && (
            <DetectButton detecting={props.detecting} onDetect={props.onDetect} />
          )}
        </>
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
      side = (
        <button
          type="button"
          className={`${SIDE_BUTTON} bg-blue-600 hover:bg-blue-700`}
          onClick={() => props.onBrowse(field)}
        >
          <FolderOpen size={16} aria-hidden="true" />
          Browse
        </button>
      );
      break;
    case "textarea":
      input = { className: `${FIELD_INPUT} resize-y`, rows: 4 };
      break;
    case "code":
      input = { codeClassName: CODE_INPUT, rows: 6 };
      break;
  }
  return (
    <FieldRow
      field={field}
      value={value}
      onChange={(next) => setField(field.name, next)}
      dialogInput
      required={field.required}
      className={FIELD_INPUT}
      {...input}
      rowClassName="flex flex-col gap-2"
      labelClassName={FIELD_LABEL}
      side={side}
      lineClassName="flex gap-2"
      below={below}
      testId={`field-${field.name}`}
    />
  );
}
