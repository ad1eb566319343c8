// One row of a field editor: the label, the field's control, the side buttons that fill it
// from outside the page (Pick, Browse, the column wand and menu), and what shows under it.
// The editor dialog, its nested rows and the inline editor of a nested card all draw their
// fields with it, each in its own size.
import { useId } from "react";
import type { ReactNode } from "react";
import type { Action, OperationField } from "../catalog";
import { actionName, getOperation } from "../catalog";
import type { FieldInputProps } from "./FieldInput";
import { FieldInput, hasPlainInput } from "./FieldInput";

export interface FieldRowProps extends Omit<FieldInputProps, "id"> {
  /** Classes of the row and of its label. */
  rowClassName: string;
  labelClassName: string;
  /** Buttons or lists beside the control; with them, the control and they share a line. */
  side?: ReactNode;
  /** The class of the line the control shares with its side buttons. */
  lineClassName?: string;
  /** What shows under the control's line: a problem with the value, a checklist. */
  below?: ReactNode;
  testId?: string;
}

/** The row for a plain field; nothing for a field of another kind. */
export function FieldRow({
  rowClassName,
  labelClassName,
  side,
  lineClassName,
  below,
  testId,
  ...input
}: FieldRowProps) {
  const id = useId();
  if (!hasPlainInput(input.field)) return null;
  const control = <FieldInput id={id} {...input} />;
  const line =
    side === undefined ? (
      control
    ) : (
      <div className={lineClassName}>
        {control}
        {side}
      </div>
    );
  return (
    <div className={rowClassName} data-testid={testId}>
      <label htmlFor={id} className={labelClassName}>
        {input.field.label}
      </label>
      {below === undefined ? (
        line
      ) : (
        <div>
          {line}
          {below}
        </div>
      )}
    </div>
  );
}

type RowLook = Pick<
  FieldRowProps,
  "className" | "textareaClassName" | "rows" | "rowClassName" | "labelClassName"
>;

/** A row for each catalog field of a nested step; a change hands on a new step. */
export function ActionFields({
  action,
  onChange,
  side,
  lineClassName,
  ...look
}: RowLook & {
  action: Action;
  onChange(action: Action): void;
  /** The side buttons of a field, if it has any. */
  side?(field: OperationField): ReactNode;
  lineClassName?(field: OperationField): string | undefined;
}) {
  return getOperation(action.type)?.fields.map((field) => (
    <FieldRow
      key={field.name}
      field={field}
      value={action[field.name]}
      onChange={(next) => onChange({ ...action, [field.name]: next })}
      {...look}
      side={side?.(field)}
      lineClassName={lineClassName?.(field)}
    />
  ));
}

/** The "Edit …" panel under a nested step, with its fields and a Done button. */
export function EditPanel({
  action,
  testId,
  className,
  doneClassName,
  onDone,
  children,
}: {
  action: Action;
  testId: string;
  className: string;
  doneClassName: string;
  onDone(): void;
  children: ReactNode;
}) {
  return (
    <div data-testid={testId} className={className}>
      <div className="text-xs font-medium text-zinc-300">Edit {actionName(action)}</div>
      {children}
      <div className="flex justify-end">
        <button type="button" className={doneClassName} onClick={onDone}>
          Done
        </button>
      </div>
    </div>
  );
}
