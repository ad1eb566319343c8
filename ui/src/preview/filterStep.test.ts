import { describe, expect, it } from "vitest";
import { createAction } from "../catalog";
import { filterStep, pythonStringLiteral } from "./filterStep";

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

  it("makes one isin statement of several values, in choice order", () => {
    const step = filterStep("sales", "city", ["Paris", "Berlin"])!;
    expect(step.action).toEqual({
      ...createAction("custom"),
      code: "sales = sales[sales['city'].astype(str).isin(['Paris', 'Berlin'])]",
    });
    expect(step.message).toBe("Added filter step: city in [Paris, Berlin]");
  });

  it("writes hostile column names and values as escaped literals", () => {
    const step = filterStep("df", "it's", ["a'b", "c\\", "x\ny\tz", 'q"'])!;
    expect(step.action.code).toBe(
      "df = df[df['it\\'s'].astype(str).isin(['a\\'b', 'c\\\\', 'x\\ny\\tz', 'q\"'])]",
    );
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
