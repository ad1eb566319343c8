// The bare control that edits one catalog field of an action, chosen by the field's kind. The
// inline editor under a nested card, the editor dialog's nested rows and the dialog's own
// fields all draw their inputs with it, and each adds its side buttons and label around it.
import type { JsonValue, OperationField } from "../catalog";
import { fieldPlaceholder } from "../catalog";
import { numberValue, selectValue, storedNumber, textValue } from "./nested";

/** The kinds a plain control edits; file and code fields have editors of their own. */
const PLAIN_KINDS = new Set(["number", "text", "textarea", "select"]);

export function hasPlainInput(field: OperationField): boolean {
  return PLAIN_KINDS.has(field.type);
}

export interface FieldInputProps {
  field: OperationField;
  value: JsonValue | undefined;
  onChange(value: JsonValue): void;
  id: string;
  className: string;
  /** The class of a text area, when it differs from the other controls'. */
  textareaClassName?: string;
  /** Lines of a text area. */
  rows?: number;
  required?: boolean;
  /** The id of a list of suggestions for a text input. */
  list?: string;
  /** Marks the control as one of the editor dialog's inputs. */
  dialogInput?: boolean;
}

/** The control for a plain field, or null for a field of another kind. */
export function FieldInput({
  field,
  value,
  onChange,
  textareaClassName,
  rows,
  list,
  dialogInput,
  ...common
}: FieldInputProps) {
  const shared = {
    ...common,
    ...(dialogInput ? { "data-field-input": true } : {}),
    placeholder: fieldPlaceholder(field),
  };
  switch (field.type) {
    case "number":
      return (
        <input
          {...shared}
          type="number"
          step={field.step ?? 1}
          value={numberValue(value)}
          onChange={(event) => onChange(storedNumber(event.target.value))}
        />
      );
    case "text":
      return (
        <input
          {...shared}
          type="text"
          list={list}
          value={textValue(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "textarea":
      return (
        <textarea
          {...shared}
          className={textareaClassName ?? shared.className}
          rows={rows}
          value={textValue(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "select": {
      const options = field.options ?? [];
      return (
        <select
          {...shared}
          value={selectValue(value, options)}
          onChange={(event) => onChange(event.target.value)}
        >
          {options.map((option) => (
            <option key={option} value={option}>
              {option}
            </option>
          ))}
        </select>
      );
    }
    default:
      return null;
  }
}
