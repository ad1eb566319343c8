// The key names a Key Press step can use. The list is the automation package's own file, read
// here at build time as the catalog is, so the Key field suggests and the check before a
// playback accepts exactly the names that press_key knows. The reading below follows the
// package's: case, spaces, "_" and "-" do not matter, "<enter>" and "Key.enter" are "enter",
// a single character is its own key, and "+" joins the keys of a combination ("ctrl++" is
// Ctrl with the plus key).
import keyNamesJson from "../../python/pevrin_windows/key_names.json";

const named: Readonly<Record<string, readonly string[]>> = keyNamesJson.named;
const characters: Readonly<Record<string, string>> = keyNamesJson.characters;

/** The named keys, each in its usual spelling, in the file's order: the field's suggestions. */
export const KEY_NAMES: readonly string[] = Object.keys(named);

const lookupKey = (name: string) => name.toLowerCase().replace(/[ _-]/g, "");

const known: ReadonlySet<string> = new Set([
  ...Object.entries(named).flatMap(([name, aliases]) => [name, ...aliases].map(lookupKey)),
  ...Object.keys(characters).map(lookupKey),
]);

function isKnownKey(name: string): boolean {
  if (name.length === 1) return true;
  let text = name.trim();
  if (text.length === 1) return true;
  if (text.startsWith("<") && text.endsWith(">") && text.length > 2) text = text.slice(1, -1);
  if (text.toLowerCase().startsWith("key.")) text = text.slice(4);
  return known.has(lookupKey(text));
}

/**
 * The first part of a key or combination that names no key, as the user wrote it, or null
 * when every part names one. An empty text, or an empty part between two "+", is unknown.
 */
export function unknownKeyName(text: string): string | null {
  if (text.length === 1 || !text.includes("+")) return isKnownKey(text) ? null : text;
  let rest = text;
  const parts: string[] = [];
  const tail: string[] = [];
  if (rest.endsWith("++")) {
    rest = rest.slice(0, -2);
    tail.push("+");
  }
  for (const part of rest === "" ? [] : rest.split("+")) {
    if (part.trim() === "") return part;
    parts.push(part.length === 1 ? part : part.trim());
  }
  return [...parts, ...tail].find((part) => !isKnownKey(part)) ?? null;
}

/** Whether a text field of an action holds a key name. */
export function isKeyField(field: { name: string; type: string }): boolean {
  return field.type === "text" && field.name === "key";
}
