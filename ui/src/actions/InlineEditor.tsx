import { Columns2, Lightbulb } from "lucide-react";
import type { Action, OperationField } from "../catalog";
import { ActionFields, EditPanel } from "../shared/FieldRow";
import { canPick, hasTextField } from "../shared/fields";
import { PickButton } from "../shared/pick";

const INPUT =
  "w-full min-w-0 rounded border border-zinc-700 bg-zinc-900 px-2 py-1 text-xs text-zinc-200 " +
  "placeholder:text-zinc-600 focus:border-blue-500 focus:outline-none";

const SIDE_BUTTON = "flex shrink-0 items-center gap-1 rounded px-2 text-[10px] transition-colors";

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

/** Pick beside a number field, the column button and menu beside a text field of a row loop. */
function sideButtons(field: OperationField, props: InlineEditorProps) {
  const { action, rowLoop, picking, menu } = props;
  switch (field.type) {
    case "number":
      return (
        canPick(action, field) && (
          <PickButton compact picking={picking} onPick={props.onPick} className={SIDE_BUTTON} />
        )
      );
    case "text":
    case "textarea":
      return (
        <>
          {rowLoop && (
            <button
              type="button"
              title="Insert column"
              aria-label="Insert column"
              className={`${SIDE_BUTTON} bg-emerald-600 py-1 hover:bg-emerald-700`}
              onClick={() => props.onInsertColumn(field.name)}
            >
              <Columns2 size={12} aria-hidden="true" />
            </button>
          )}
          {menu?.field === field.name && menu.columns.length > 0 && (
            <ColumnMenuList
              columns={menu.columns}
              onChoose={(c) => props.onChooseColumn(field.name, c)}
            />
          )}
        </>
      );
    default:
      return undefined;
  }
}

const LINE: Partial<Record<string, string>> = {
  number: "flex gap-1",
  text: "relative flex gap-1",
  textarea: "relative flex items-start gap-1",
};

/** The small editor under a nested card; every change reaches the document at once. */
export function InlineEditor(props: InlineEditorProps) {
  const { action } = props;
  return (
    <EditPanel
      action={action}
      testId="inline-editor"
      className="flex flex-col gap-2 rounded border border-zinc-600 bg-zinc-800/50 p-2"
      doneClassName="rounded bg-blue-600 px-2 py-1 text-[10px] hover:bg-blue-700"
      onDone={props.onDone}
    >
      {props.rowLoop && hasTextField(action) && (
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
      <ActionFields
        action={action}
        onChange={props.onChange}
        className={INPUT}
        textareaClassName={`${INPUT} resize-y`}
        rows={2}
        rowClassName="flex flex-col gap-0.5"
        labelClassName="text-[10px] font-medium text-zinc-400"
        side={(field) => sideButtons(field, props)}
        lineClassName={(field) => LINE[field.type]}
      />
    </EditPanel>
  );
}
