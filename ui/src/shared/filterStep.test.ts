import { describe, expect, it } from "vitest";
import { createAction } from "../catalog";
import { filterStep, isFilterCode, pythonStringLiteral, valuesText } from "./filterStep";

describe("filter step from chosen values", () => {
  it("makes a contains filter of one value", () => {
    expect(filterStep("df", "city", ["Berlin"])).toEqual({
      action: {
        ...createAction("filter"),
        var_name: "df",
        column: "city",
        filter_operator: "contains",
        filter_value: "Berlin",
      },
      message: 'Added filter step: city contains "Berlin"',
    });
  });

  it("makes one contains call over several values, in choice order", () => {
    const step = filterStep("sales", "city", ["Paris", "Berlin"])!;
    expect(step.action).toEqual({
      ...createAction("custom"),
      code: "sales = data.filter_data(sales, 'city', 'contains', ['Paris', 'Berlin'])",
    });
    expect(step.message).toBe("Added filter step: city in [Paris, Berlin]");
    expect(isFilterCode(step.action.code as string)).toBe(true);
  });

  // prettier-ignore
  it.each([
    ["ten values in full", 10, "[v0, v1, v2, v3, v4, v5, v6, v7, v8, v9]"],
    ["eleven: ten and 1 more", 11, "[v0, v1, v2, v3, v4, v5, v6, v7, v8, v9] and 1 more"],
    ["50,000: ten and the rest counted", 50000, "[v0, v1, v2, v3, v4, v5, v6, v7, v8, v9] and 49990 more"],
  ])("names %s", (_, count, text) => {
    const values = Array.from({ length: count }, (_, i) => `v${i}`);
    expect(valuesText(values)).toBe(text);
  });

  it("cuts a long value short in the message", () => {
    const long = "x".repeat(500);
    expect(filterStep("df", "c", [long])!.message).toBe(
      `Added filter step: c contains "${"x".repeat(60)}…"`,
    );
    expect(valuesText([long, "b"])).toBe(`[${"x".repeat(60)}…, b]`);
  });

  // prettier-ignore
  it.each([
    ["the statement written for several values", "df = data.filter_data(df, 'a b', 'contains', ['x', 'y\\'z'])", true],
    ["with spaces around it", "  df = data.filter_data(df, 'c', 'contains', ['x'])\n", true],
    ["another frame on the right", "df = data.filter_data(other, 'c', 'contains', ['x'])", false],
    ["a second statement after it", "df = data.filter_data(df, 'c', 'contains', ['x']); click(1, 2)", false],
    ["a second line", "df = data.filter_data(df, 'c', 'contains', ['x'])\nclick(1, 2)", false],
    ["a call in a value's place", "df = data.filter_data(df, 'c', 'contains', [click(1, 2)])", false],
    ["other code", "click(1, 2)", false],
  ])("knows %s is data-only: %s", (_, code, expected) => {
    expect(isFilterCode(code)).toBe(expected);
  });

  it("writes hostile column names and values as escaped literals", () => {
    const step = filterStep("df", "it's", ["a'b", "c\\", "x\ny\tz", 'q"'])!;
    expect(step.action.code).toBe(
      "df = data.filter_data(df, 'it\\'s', 'contains', ['a\\'b', 'c\\\\', 'x\\ny\\tz', 'q\"'])",
    );
    expect(isFilterCode(step.action.code as string)).toBe(true);
    // The message shows the values as they are.
    expect(step.message).toBe("Added filter step: it's in [a'b, c\\, x\ny\tz, q\"]");
  });

  it("writes NUL as an escape Python accepts in source text", () => {
    expect(pythonStringLiteral("a\0b")).toBe("'a\\x00b'");
    expect(pythonStringLiteral("\\\0")).toBe("'\\\\\\x00'");
  });

  it("makes nothing without a chosen value", () => {
    expect(filterStep("df", "city", [])).toBeNull();
  });
});
