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

const WHITE = /[ \t\f\r\v]/;

/** The column after a line's leading white space: tabs to multiples of eight, form feed to 0. */
export function pythonIndent(raw: string): number {
  let column = 0;
  for (let i = 0; i < raw.length; i++) {
    const char = raw[i];
    if (char === " ") column++;
    else if (char === "\t") column = (Math.floor(column / 8) + 1) * 8;
    else if (char === "\f") column = 0;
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

/** Splits the text at line feeds and tells, for each line, what Python would make of it. */
export function scanLines(code: string): PyLine[] {
  const out: PyLine[] = [];
  // The open string's quote ("'", '"', "'''" or '"""'), or "" outside strings.
  let quote = "";
  let brackets = 0;
  let backslash = false;
  for (const raw of code.split("\n")) {
    const inString = quote !== "";
    const continues = inString || brackets > 0 || backslash;
    const text = raw.trim();
    let comment = false;
    backslash = false;
    let i = 0;
    const n = raw.length;
    let last = n - 1;
    while (last >= 0 && WHITE.test(raw[last]!)) last--;
    while (i < n) {
      const char = raw[i]!;
      if (quote !== "") {
        if (char === "\\") {
          if (i === last) backslash = quote.length === 1;
          i += 2;
        } else if (quote.length === 3 ? raw.startsWith(quote, i) : char === quote) {
          i += quote.length;
          quote = "";
        } else i++;
        continue;
      }
      if (char === "#") {
        comment = !continues && raw.slice(0, i).trim() === "";
        break;
      }
      if (char === "'" || char === '"') {
        const triple = char.repeat(3);
        quote = raw.startsWith(triple, i) ? triple : char;
        i += quote.length;
      } else if (char === "(" || char === "[" || char === "{") {
        brackets++;
        i++;
      } else if (char === ")" || char === "]" || char === "}") {
        if (brackets > 0) brackets--;
        i++;
      } else if (char === "\\" && i === last) {
        backslash = true;
        break;
      } else i++;
    }
    // A one-quote string ends with its line unless a backslash continues it.
    if (quote.length === 1 && !backslash) quote = "";
    out.push({
      raw,
      indent: pythonIndent(raw),
      text,
      inString,
      continues,
      comment,
      blank: text === "",
    });
  }
  return out;
}
