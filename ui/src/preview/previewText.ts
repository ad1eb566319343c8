// The short texts of the preview: footer counts, the copied note, a column's filter box, the
// menu footer, and an error split into what to read first and the whole text.

export const ROW_LIMIT = 100;

export function showingText(shownCount: number, loadedCount: number, filtered: boolean): string {
  const showing = `Showing ${Math.min(ROW_LIMIT, shownCount)} of ${shownCount} rows`;
  return filtered ? `${showing} (filtered from ${loadedCount})` : showing;
}

/** The note after a copy: the text cut to its first 20 characters. */
export function copiedText(text: string): string {
  return "✓ Copied: " + (text.length > 20 ? text.slice(0, 20) + "..." : text);
}

export function choiceBoxText(chosen: number): string {
  return chosen === 0 ? "All" : `${chosen} selected`;
}

export function menuFooterText(chosen: number, distinct: number): string {
  return chosen > 0 ? `${chosen} of ${distinct} selected` : `${distinct} total values`;
}

export interface ErrorParts {
  /** The line to read first. */
  headline: string;
  /** The whole text when it says more than the headline, else null. */
  details: string | null;
}

const PYTHON_FAILED = "Python execution failed: ";

/**
 * A Python traceback ends with the line that names the error, so that line comes first,
 * after the prefix that says what failed; the whole text stays available. An error of one
 * line is shown as it is.
 */
export function errorParts(text: string): ErrorParts {
  const lines = text.split(/\r?\n/).filter((line) => line.trim() !== "");
  if (lines.length <= 1) return { headline: text.trim(), details: null };
  const last = lines[lines.length - 1]!.trim();
  const headline = text.startsWith(PYTHON_FAILED) ? PYTHON_FAILED + last : last;
  return { headline, details: text };
}
