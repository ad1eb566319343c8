// Text written into Python source by the page: one escaper for every view that puts user
// text between single quotes.

/**
 * The text as it may stand between single quotes in Python: backslashes doubled first (so
 * the escapes added after them stay single), then the quote, line feed, carriage return and
 * tab written as their backslash escapes.
 */
export function escapePythonText(text: string): string {
  return text
    .replace(/\\/g, "\\\\")
    .replace(/'/g, "\\'")
    .replace(/\n/g, "\\n")
    .replace(/\r/g, "\\r")
    .replace(/\t/g, "\\t");
}

/**
 * A single-quoted Python string literal holding exactly `text`. Beyond the escapes above, a
 * NUL character is written as \x00, since Python refuses source text that holds one.
 */
export function pythonStringLiteral(text: string): string {
  return "'" + escapePythonText(text).replace(/\0/g, "\\x00") + "'";
}
