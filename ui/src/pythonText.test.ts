import { describe, expect, it } from "vitest";
import { escapePythonText, pythonStringLiteral } from "./pythonText";

describe("Python text escape", () => {
  // prettier-ignore
  it.each([
    ["plain text stays", "Berlin", "Berlin"],
    ["a quote gets a backslash", "it's", "it\\'s"],
    ["a backslash is doubled before the quote's backslash is added", "a\\'b", "a\\\\\\'b"],
    ["a trailing backslash cannot swallow the closing quote", "C:\\dir\\", "C:\\\\dir\\\\"],
    ["line breaks and tabs become escapes", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"],
    ["double quotes stay", 'say "hi"', 'say "hi"'],
    ["empty stays empty", "", ""],
  ])("%s", (_, text, escaped) => {
    expect(escapePythonText(text)).toBe(escaped);
  });

  it("writes a literal in single quotes, with NUL as an escape Python accepts", () => {
    expect(pythonStringLiteral("it's")).toBe("'it\\'s'");
    expect(pythonStringLiteral("a\0b")).toBe("'a\\x00b'");
    expect(pythonStringLiteral("\\\0")).toBe("'\\\\\\x00'");
  });
});
