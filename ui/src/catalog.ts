// The page's view of the operation catalog, imported from the one catalog file that the
// backend embeds too, and the helpers every view uses to make and describe actions.
import catalogJson from "../../catalog/operations.json";

import type { JsonValue } from "./values";
import { valueText } from "./values";

export type { JsonValue } from "./values";

/** One step of a script: its operation id under "type" and any other members. */
export interface Action {
  type: string;
  [member: string]: JsonValue;
}

export interface AutomationScript {
  name: string;
  description: string;
  actions: Action[];
  created_at: string;
  modified_at: string;
  version: string;
}

export type FieldKind = "number" | "select" | "text" | "textarea" | "code" | "file" | "image";

export interface OperationField {
  name: string;
  label: string;
  type: FieldKind | string;
  required?: boolean;
  default?: number | string;
  /** Left out of new actions; the step plays as before without it. */
  optional?: boolean;
  placeholder?: string;
  options?: string[];
  step?: number;
  accept?: string;
}

export interface Operation {
  id: string;
  name: string;
  description?: string;
  category?: string;
  icon: string;
  color: string;
  indent?: number;
  fields: OperationField[];
  codeTemplate: string;
  hasNestedActions?: boolean;
}

export const operations: readonly Operation[] = (catalogJson as { operations: Operation[] })
  .operations;

/**
 * How many loops may stand one inside another. The backend reads the same number from the
 * same catalog text and refuses deeper documents; the page refuses edits that go deeper.
 */
export const MAX_LOOP_NESTING: number = (catalogJson as { maxLoopNesting: number }).maxLoopNesting;

/** The current time in the document's timestamp form, e.g. 2025-01-31T09:15:02.123Z. */
export function isoNow(): string {
  return new Date().toISOString();
}

const operationsById = new Map<string, Operation>();
for (const operation of operations) {
  if (!operationsById.has(operation.id)) operationsById.set(operation.id, operation);
}

export function getOperation(id: string): Operation | undefined {
  return operationsById.get(id);
}

/**
 * What a card calls its step: the operation's name as the palette shows it ("Type Text"), or
 * the type as stored when the catalog does not know it.
 */
export function actionName(action: Action | undefined): string {
  const type: unknown = action?.type;
  if (typeof type === "string") return getOperation(type)?.name ?? type;
  return typeof type === "number" || typeof type === "boolean" ? String(type) : "";
}

/** The value a field gets in a new action. */
export function fieldStartValue(field: OperationField): JsonValue {
  if (field.default !== undefined) return field.default;
  switch (field.type) {
    case "number":
      return 0;
    case "text":
    case "textarea":
    case "file":
      return "";
    case "select":
      return field.options?.[0] ?? "";
    default:
      return "";
  }
}

/**
 * A new action of the operation with every field at its starting value; optional fields (a
 * click's picture of its target) are left out, as older documents lack them.
 */
export function createAction(operationId: string): Action {
  const operation = getOperation(operationId);
  if (!operation) throw new Error("Operation not found: " + operationId);
  const action: Action = { type: operationId };
  for (const field of operation.fields)
    if (field.optional !== true) action[field.name] = fieldStartValue(field);
  if (operation.hasNestedActions) action.actions = [];
  return action;
}

/**
 * A time in one style, the number, a blank and the unit: below a second in whole milliseconds
 * (halves up, "500 ms"), from a second on in seconds with at most two decimals ("1.5 s",
 * "60 s"). A time that rounds to a whole second is written in seconds.
 */
export function formatDuration(seconds: number): string {
  const ms = Math.round(seconds * 1000);
  if (ms < 1000) return `${ms} ms`;
  return `${Number(seconds.toFixed(2))} s`;
}

/** A number field that holds seconds: its label says so, as "Interval (seconds)" does. */
export function isSecondsField(field: OperationField): boolean {
  return field.type === "number" && field.label.endsWith("(seconds)");
}

/** Whether the page runs on Windows, where paths start with a drive. */
const onWindows = typeof navigator !== "undefined" && /Win/.test(navigator.userAgent);

/**
 * The hint a field shows while empty. The catalog's example paths are Windows paths
 * ("C:/path/to/file.csv"); elsewhere they lose the drive and read as paths of the system.
 */
export function fieldPlaceholder(field: OperationField, windows = onWindows): string | undefined {
  const hint = field.placeholder;
  if (windows || hint === undefined) return hint;
  return hint.replace(/^[A-Za-z]:(?=\/)/, "");
}

/** "1 step", "3 steps": the length of an action list as the toolbar and the list show it. */
export function stepCount(count: number): string {
  return `${count} step${count === 1 ? "" : "s"}`;
}

function cut(text: string, limit: number): string {
  return text.length > limit ? text.slice(0, limit) + "..." : text;
}

const SUMMARY_LIMIT = 80;
const LONG_TEXT_LIMIT = 30;
const VALUE_LIMIT = 40;

/**
 * One line describing an action's settings. Lengths count UTF-16 code units, as JavaScript
 * strings do, so a cut may fall between the two halves of a surrogate pair.
 */
export function actionSummary(action: Action): string {
  const operation = getOperation(action.type);
  if (!operation) return "Unknown action";
  const parts: string[] = [];
  for (const field of operation.fields) {
    const value = action[field.name];
    if (value === undefined || value === null || value === "") continue;
    if (field.type === "image") continue; // shown as a picture beside the summary
    if (isSecondsField(field) && typeof value === "number") {
      parts.push(formatDuration(value));
    } else if (field.type === "textarea" || field.type === "code") {
      parts.push(cut(valueText(value), LONG_TEXT_LIMIT));
    } else {
      parts.push(cut(valueText(value), VALUE_LIMIT));
    }
  }
  if (parts.length === 0) return operation.name;
  const summary = parts.join(" • ");
  return summary.length > SUMMARY_LIMIT ? summary.slice(0, SUMMARY_LIMIT - 3) + "..." : summary;
}
