import { useId } from "react";
import { Columns2, Crosshair, Lightbulb } from "lucide-react";
import type { Action, OperationField } from "../catalog";
import { getOperation } from "../catalog";
import { FieldInput, hasPlainInput } from "./FieldInput";

const INPUT =
  "w-full min-w-0 rounded border border-zinc-700 bg-zinc-900 px-2 py-1 text-xs text-zinc-200 " +
  "placeholder:text-zinc-600 focus:border-blue-500 focus:outline-none";

const SIDE_BUTTON = "flex shrink-0 items-center gap-1 rounded px-2 text-[10px] transition-colors";

/** The field "x" of a click, or of any action whose type speaks of the mouse, can be picked. */
export function canPick(action: Action, field: OperationField): boolean {
  return field.name === "x" && (action.type === "click" || action.type.includes("mouse"));
}

/** Whether a nested operation has a field that takes column placeholders. */
export function hasTextField(action: Action): boolean {
  const fields = getOperation(action.type)?.fields ?? [];
  return fields.some((field) => field.type === "text" || field.type === "textarea");
}

export interface InlineEditorProps {
  action: Action;
  /** True inside the loop area of a loop over rows: tip, insert-column buttons and menu. */
  rowLoop: boolean;
  picking: boolean;
  /** The field whose column menu is open, with the names to offer; null when none shows. */
  menu: { field: string; columns: readonly string[] } | null;
  onChange(action: Action): void;
  onPick(): void;
  onInsertColumn(field: string): void;
  onChooseColumn(field: string, column: string): void;
  onDone(): void;
}

function ColumnMenuList({
  columns,
  onChoose,
}: {
  columns: readonly string[];
  onChoose(column: string): void;
}) {
  return (
    <ul
      role="listbox"
      aria-label="Columns"
      className="absolute top-full right-0 left-0 z-20 mt-1 max-h-40 overflow-y-auto rounded border border-zinc-600 bg-zinc-800 shadow-lg"
    >
      {columns.map((column, i) => (
        <li key={i} role="option" aria-selected={false}>
          <button
            type="button"
            className="w-full px-2 py-1 text-left hover:bg-zinc-700"
            onClick={() => onChoose(column)}
          >
            <code className="rounded bg-zinc-900 px-1 text-[11px] text-emerald-400">{`{${column}}`}</code>
          </button>
        </li>
      ))}
    </ul>
  );
}

function FieldEditor({ field, props }: { field: OperationField; props: InlineEditorProps }) {
  const id = useId();
  const { action, rowLoop, picking, menu, onChange } = props;
  if (!hasPlainInput(field)) return null;
  const input = (
    <FieldInput
      id={id}
      field={field}
      value={action[field.name]}
      className={INPUT}
      textareaClassName={`${INPUT} resize-y`}
      rows={2}
      onChange={(next) => onChange({ ...action, [field.name]: next })}
    />
  );
  const insertButton = rowLoop && (
    <button
      type="button"
      title="Insert column"
      aria-label="Insert column"
      className={`${SIDE_BUTTON} bg-emerald-600 py-1 hover:bg-emerald-700`}
      onClick={() => props.onInsertColumn(field.name)}
    >
      <Columns2 size={12} aria-hidden="true" />
    </button>
  );
  const columnMenu = menu?.field === field.name && menu.columns.length > 0 && (
    <ColumnMenuList columns={menu.columns} onChoose={(c) => props.onChooseColumn(field.name, c)} />
  );

  let editor = input;
  switch (field.type) {
    case "number":
      editor = (
        <div className="flex gap-1">
          {input}
          {canPick(action, field) && (
            <button
              type="button"
              title="Click anywhere on screen to set position"
              disabled={picking}
              className={`${SIDE_BUTTON} bg-purple-600 hover:bg-purple-700 disabled:cursor-wait disabled:bg-purple-800`}
              onClick={props.onPick}
            >
              <Crosshair size={12} aria-hidden="true" />
              {picking ? "Pick..." : "Pick"}
            </button>
          )}
        </div>
      );
      break;
    case "text":
      editor = (
        <div className="relative flex gap-1">
          {input}
          {insertButton}
          {columnMenu}
        </div>
      );
      break;
    case "textarea":
      editor = (
        <div className="relative flex items-start gap-1">
          {input}
          {insertButton}
          {columnMenu}
        </div>
      );
      break;
  }
  return (
    <div className="flex flex-col gap-0.5">
      <label htmlFor={id} className="text-[10px] font-medium text-zinc-400">
        {field.label}
      </label>
      {editor}
    </div>
  );
}

/** The small editor under a nested card; every change reaches the document at once. */
export function InlineEditor(props: InlineEditorProps) {
  const operation = getOperation(props.action.type);
  return (
    <div
      data-testid="inline-editor"
      className="flex flex-col gap-2 rounded border border-zinc-600 bg-zinc-800/50 p-2"
    >
      <div className="text-xs font-medium text-zinc-300">
        Edit {operation?.name ?? props.action.type}
      </div>
      {props.rowLoop && hasTextField(props.action) && (
        <div
          className="rounded border border-zinc-600 bg-zinc-800/50 px-2 py-1.5 text-[10px] text-zinc-300"
          data-testid="column-tip"
        >
          {/* A drawn bulb: the emoji's glyph is missing from many desktop fonts. */}
          <Lightbulb
            size={12}
            className="mr-1 inline-block align-[-2px] text-amber-400"
            aria-hidden="true"
          />
          <strong>Tip:</strong> Use{" "}
          <code className="rounded bg-zinc-700 px-1">{"{column_name}"}</code> to insert column
          values
        </div>
      )}
      {operation?.fields.map((field) => (
        <FieldEditor key={field.name} field={field} props={props} />
      ))}
      <div className="flex justify-end">
        <button
          type="button"
          className="rounded bg-blue-600 px-2 py-1 text-[10px] hover:bg-blue-700"
          onClick={props.onDone}
        >
          Done
        </button>
      </div>
    </div>
  );
}
