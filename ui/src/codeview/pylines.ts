// Python's view of a text's lines, in one pass over the characters: where each line's
// indentation ends (a tab advances to the next multiple of eight), which lines continue a
// statement (inside brackets, after a backslash, inside a string that spans lines), and
// which lines hold only a comment. The reader groups lines into statements with it, and the
// renderer keeps the lines inside a multi-line string as they are.

export interface PyLine {
  /** The physical line, without its line feed. */
  raw: string;
  /** The column where the text starts, as Python counts it. */
  indent: number;
  /** The line without the white space at either end. */
  text: string;
  /** True when the line starts inside a string literal that an earlier line opened. */
  inString: boolean;
  /** True when the line continues the statement of an earlier line. */
  continues: boolean;
  /** True when a statement starts on this line and holds only a comment. */
  comment: boolean;
  /** True when nothing but white space is on the line. */
  blank: boolean;
}

const SPACE = 32;
const TAB = 9;
const FORM_FEED = 12;
const HASH = 35;
const BACKSLASH = 92;
const SINGLE = 39;
const DOUBLE = 34;

/** The column after a line's leading white space: tabs to multiples of eight, form feed to 0. */
export function pythonIndent(raw: string): number {
  let column = 0;
  for (let i = 0; i < raw.length; i++) {
    const char = raw.charCodeAt(i);
    if (char === SPACE) column++;
    else if (char === TAB) column = (Math.floor(column / 8) + 1) * 8;
    else if (char === FORM_FEED) column = 0;
    else break;
  }
  return column;
}

/** The line with `columns` of its leading white space taken off, tabs counted as Python does. */
export function dedent(raw: string, columns: number): string {
  let column = 0;
  let i = 0;
  while (i < raw.length && column < columns) {
    const char = raw[i];
    if (char === " ") column++;
    else if (char === "\t") column = (Math.floor(column / 8) + 1) * 8;
    else if (char === "\f") column = 0;
    else break;
    i++;
  }
  return " ".repeat(Math.max(0, column - columns)) + raw.slice(i);
}

/** White space as Python's tokenizer skips it at a line's end: blank, tab, form feed, CR, VT. */
function isWhite(code: number): boolean {
  return code === SPACE || code === TAB || code === FORM_FEED || code === 13 || code === 11;
}

/** Splits the text at line feeds and tells, for each line, what Python would make of it. */
export function scanLines(code: string): PyLine[] {
  return scanLineList(code.split("\n"));
}

/** What Python would make of each of these lines (the text's lines, without line feeds). */
export function scanLineList(lines: readonly string[]): PyLine[] {
  const out: PyLine[] = new Array<PyLine>(lines.length);
  // The open string's quote character (0 outside strings) and whether it is a triple quote.
  let quote = 0;
  let triple = false;
  let brackets = 0;
  let backslash = false;
  for (let index = 0; index < lines.length; index++) {
    const raw = lines[index]!;
    const inString = quote !== 0;
    const continues = inString || brackets > 0 || backslash;
    const text = raw.trim();
    let comment = false;
    backslash = false;
    const n = raw.length;
    let last = n - 1;
    while (last >= 0 && isWhite(raw.charCodeAt(last))) last--;
    let i = 0;
    while (i < n) {
      const char = raw.charCodeAt(i);
      if (quote !== 0) {
        if (char === BACKSLASH) {
          if (i === last) backslash = !triple;
          i += 2;
        } else if (char === quote) {
          if (!triple) {
            i++;
            quote = 0;
          } else if (raw.charCodeAt(i + 1) === quote && raw.charCodeAt(i + 2) === quote) {
            i += 3;
            quote = 0;
          } else i++;
        } else i++;
        continue;
      }
      if (char === HASH) {
        comment = !continues && raw.slice(0, i).trim() === "";
        break;
      }
      if (char === SINGLE || char === DOUBLE) {
        quote = char;
        triple = raw.charCodeAt(i + 1) === char && raw.charCodeAt(i + 2) === char;
        i += triple ? 3 : 1;
      } else if (char === 40 || char === 91 || char === 123) {
        // ( [ {
        brackets++;
        i++;
      } else if (char === 41 || char === 93 || char === 125) {
        // ) ] }
        if (brackets > 0) brackets--;
        i++;
      } else if (char === BACKSLASH && i === last) {
        backslash = true;
        break;
      } else i++;
    }
    // A one-quote string ends with its line unless a backslash continues it.
    if (quote !== 0 && !triple && !backslash) quote = 0;
    out[index] = {
      raw,
      indent: pythonIndent(raw),
      text,
      inString,
      continues,
      comment,
      blank: text === "",
    };
  }
  return out;
}
