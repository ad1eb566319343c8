// The bare control that edits one catalog field of an action, chosen by the field's kind. The
// inline editor under a nested card, the editor dialog's nested rows and the dialog's own
// fields all draw their inputs with it, and each adds its side buttons and label around it,
// so a nested step has every field a top-level one has.
import { useId, useState } from "react";
import type { InputHTMLAttributes } from "react";
import type { JsonValue, OperationField } from "../catalog";
import { fieldPlaceholder } from "../catalog";
import { columnsInputText, parseColumns } from "./fields";
import { isKeyField, KEY_NAMES, unknownKeyName } from "../keyNames";
import { fieldText, numberValue, readNumber, selectValue, storedNumber } from "../values";

/** The kinds a control here edits. */
const PLAIN_KINDS = new Set(["number", "text", "textarea", "select", "file", "code"]);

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
  /** The class of a code field's text area, when it differs from a text area's. */
  codeClassName?: string;
  /** Lines of a text area. */
  rows?: number;
  required?: boolean;
  /** The id of a list of suggestions for a text input. */
  list?: string;
  /** Marks the control as one of the editor dialog's inputs. */
  dialogInput?: boolean;
}

type NumberInputProps = Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "value" | "onChange" | "type"
> & {
  value: JsonValue | undefined;
  onChange(value: number): void;
};

/**
 * A number field that keeps the text being typed. Half-typed numbers ("-", "-0.", ".5", an
 * empty field) are not numbers yet, and the browser reports some of them as an empty value:
 * writing the stored number back while they are typed would wipe them. So the text stays as
 * typed until Enter or leaving the field commits it, an unreadable text as 0; a text that
 * already reads as a number is passed on at once, so the document follows the typing.
 */
export function NumberInput({ value, onChange, onBlur, onKeyDown, ...rest }: NumberInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = (text: string) => {
    setDraft(null);
    const number = storedNumber(text);
    if (number !== value) onChange(number);
  };
  return (
    <input
      {...rest}
      type="number"
      value={draft ?? numberValue(value)}
      onChange={(event) => {
        const text = event.target.value;
        setDraft(text);
        const number = readNumber(text);
        if (number !== null && number !== value) onChange(number);
      }}
      onBlur={(event) => {
        if (draft !== null) commit(event.currentTarget.value);
        onBlur?.(event);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter" && draft !== null) commit(event.currentTarget.value);
        onKeyDown?.(event);
      }}
    />
  );
}

type ColumnsInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange"> & {
  value: JsonValue | undefined;
  onChange(value: string[]): void;
};

/** The "columns" input: typing stores a list, while the text stays as it is being typed. */
function ColumnsInput({ value, onChange, ...rest }: ColumnsInputProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <input
      {...rest}
      type="text"
      value={columnsInputText(draft, value)}
      onChange={(event) => {
        setDraft(event.target.value);
        onChange(parseColumns(event.target.value));
      }}
    />
  );
}

/**
 * A Key field: the package's key names as suggestions, and the field marked in red, also
 * while it has the focus, as long as it holds a name that no key has (an empty field is left
 * to the check before a playback).
 */
function KeyNameInput({
  shared,
  value,
  onChange,
}: {
  shared: { className: string; id: string };
  value: JsonValue | undefined;
  onChange(value: JsonValue): void;
}) {
  const listId = useId();
  const text = fieldText(value);
  const unknown = text.trim() !== "" && unknownKeyName(text) !== null;
  return (
    <>
      <input
        {...shared}
        className={`${shared.className} aria-invalid:border-red-500 aria-invalid:text-red-300 aria-invalid:focus:border-red-500`}
        type="text"
        list={listId}
        value={text}
        aria-invalid={unknown || undefined}
        title={unknown ? `Unknown key '${unknownKeyName(text)!}'` : undefined}
        onChange={(event) => onChange(event.target.value)}
      />
      <datalist id={listId}>
        {KEY_NAMES.map((name) => (
          <option key={name} value={name} />
        ))}
      </datalist>
    </>
  );
}

/** The control for a plain field, or null for a field of another kind. */
export function FieldInput({
  field,
  value,
  onChange,
  textareaClassName,
  codeClassName,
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
      return <NumberInput {...shared} step={field.step ?? 1} value={value} onChange={onChange} />;
    case "text":
      if (field.name === "columns") {
        return <ColumnsInput {...shared} list={list} value={value} onChange={onChange} />;
      }
      if (isKeyField(field))
        return <KeyNameInput shared={shared} value={value} onChange={onChange} />;
      return (
        <input
          {...shared}
          type="text"
          list={list}
          value={fieldText(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "textarea":
      return (
        <textarea
          {...shared}
          className={textareaClassName ?? shared.className}
          rows={rows}
          value={fieldText(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "file":
      return (
        <input
          {...shared}
          type="text"
          value={fieldText(value)}
          onChange={(event) => onChange(event.target.value)}
        />
      );
    case "code":
      return (
        <textarea
          {...shared}
          className={codeClassName ?? `${textareaClassName ?? shared.className} font-mono`}
          rows={rows}
          spellCheck={false}
          value={fieldText(value)}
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
