import { describe, expect, it } from "vitest";
import type { JsonValue } from "./values";
import { fieldText, selectValue, valueText } from "./values";

describe("the text of a stored value", () => {
  // [value, as the views write it, as a text field shows it]
  const cases: [JsonValue | undefined, string, string][] = [
    ["a, b", "a, b", "a, b"],
    [0, "0", "0"],
    [-1.5, "-1.5", "-1.5"],
    [false, "false", "false"],
    [null, "", ""],
    [undefined, "", ""],
    [["x", 2, true], "x,2,true", "x, 2, true"],
    [[["a", "b"], "c"], "a,b,c", "a, b, c"],
    [[null, "a"], ",a", ", a"],
    [{ key: "v" }, '{"key":"v"}', ""],
    [["a", { k: 1 }], 'a,{"k":1}', "a, "],
    [[], "", ""],
  ];
  it.each(cases)("%j reads %j in the views and %j in a field", (value, written, shown) => {
    expect(valueText(value)).toBe(written);
    expect(fieldText(value)).toBe(shown);
  });

  it("shows a drop-down's first option for an empty value and the stored one otherwise", () => {
    const options = ["auto", "utf-8"];
    expect(selectValue(undefined, options)).toBe("auto");
    expect(selectValue("", options)).toBe("auto");
    expect(selectValue({ odd: 1 }, options)).toBe("auto");
    expect(selectValue("utf-8", options)).toBe("utf-8");
    expect(selectValue(undefined, [])).toBe("");
  });
});
