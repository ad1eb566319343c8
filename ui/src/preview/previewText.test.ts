import { describe, expect, it } from "vitest";
import { choiceBoxText, copiedText, errorParts, menuFooterText, showingText } from "./previewText";

describe("preview texts", () => {
  // prettier-ignore
  it.each([
    [250, 250, false, "Showing 100 of 250 rows"],
    [3, 4, true, "Showing 3 of 3 rows (filtered from 4)"],
    [4, 4, true, "Showing 4 of 4 rows (filtered from 4)"],
    [0, 0, false, "Showing 0 of 0 rows"],
  ])("%i shown of %i loaded, filtered %s: %s", (shown, loaded, filtered, text) => {
    expect(showingText(shown, loaded, filtered)).toBe(text);
  });

  // prettier-ignore
  it.each([
    ["Berlin", "✓ Copied: Berlin"],
    ["12345678901234567890", "✓ Copied: 12345678901234567890"],
    ["123456789012345678901", "✓ Copied: 12345678901234567890..."],
  ])("the copied note of %s", (text, note) => {
    expect(copiedText(text)).toBe(note);
  });

  it("counts choices in the header box and the menu footer", () => {
    expect([choiceBoxText(0), choiceBoxText(2)]).toEqual(["All", "2 selected"]);
    expect([menuFooterText(0, 7), menuFooterText(2, 7)]).toEqual([
      "7 total values",
      "2 of 7 selected",
    ]);
  });
});

describe("error parts", () => {
  const traceback =
    "Python execution failed: Traceback (most recent call last):\n" +
    '  File "pevrin_preview.py", line 6, in <module>\n' +
    "    df = data.filter_data(df, 'nope', '==', '1')\n" +
    "KeyError: 'nope'\n";

  // prettier-ignore
  it.each([
    ["a traceback shows its last line after the prefix", traceback, "Python execution failed: KeyError: 'nope'", traceback],
    ["a one-line error stays as it is", 'Dataframe "x" not found', 'Dataframe "x" not found', null],
    ["a trailing line break does not make two lines", "Failed to read CSV: No such file\n", "Failed to read CSV: No such file", null],
    ["other text of several lines shows its last line", "first\n\nlast words\n", "last words", "first\n\nlast words\n"],
  ])("%s", (_, text, headline, details) => {
    expect(errorParts(text)).toEqual({ headline, details });
  });
});
