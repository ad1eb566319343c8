import { describe, expect, it } from "vitest";
import sharedCases from "../../tests/key_name_cases.json";
import { KEY_NAMES, unknownKeyName } from "./keyNames";

describe("key names", () => {
  // The same table runs against the package's parser, so both read a key text alike.
  it.each(sharedCases.cases as [string, string | null][])(
    "%j has the unknown part %j",
    (text, unknown) => {
      expect(unknownKeyName(text)).toBe(unknown);
    },
  );

  it("suggests each named key once, in its usual spelling", () => {
    expect(KEY_NAMES.slice(0, 3)).toEqual(["enter", "tab", "space"]);
    expect(KEY_NAMES).toContain("page_down");
    expect(KEY_NAMES).toContain("f12");
    expect(new Set(KEY_NAMES).size).toBe(KEY_NAMES.length);
    for (const name of KEY_NAMES) expect(unknownKeyName(name)).toBeNull();
  });
});
