import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import type { JsonValue } from "../catalog";
import { getOperation } from "../catalog";
import { FieldInput } from "./FieldInput";

/** A click's X field bound to a stored value, as the editors bind it; `stored` shows it. */
function XField({ initial }: { initial: JsonValue }) {
  const [value, setValue] = useState<JsonValue>(initial);
  const field = getOperation("click")!.fields.find((f) => f.name === "x")!;
  return (
    <>
      <FieldInput id="x" field={field} value={value} onChange={setValue} className="" />
      <output data-testid="stored">{JSON.stringify(value)}</output>
    </>
  );
}

const input = () => screen.getByRole("spinbutton");
const stored = () => JSON.parse(screen.getByTestId("stored").textContent!) as JsonValue;
// jsdom, like WebKit, reports a half-typed number such as "-" or "-0." as an empty value.
const typeText = (text: string) => fireEvent.change(input(), { target: { value: text } });

describe("a number field", () => {
  // Each row: the keys typed, each as [the field's text, what the input reports for it] (a
  // half-typed number reads as empty); what is stored while typing; what is stored once the
  // field is left.
  const cases: [string, [string, string][], JsonValue, number][] = [
    [
      "a minus sign, then the digits",
      [
        ["-", ""],
        ["-5", "-5"],
      ],
      -5,
      -5,
    ],
    ["a lone minus sign", [["-", ""]], 7, 0],
    [
      "a half-typed negative decimal",
      [
        ["-", ""],
        ["-0", "-0"],
        ["-0.", ""],
        ["-0.2", "-0.2"],
      ],
      -0.2,
      -0.2,
    ],
    [
      "a decimal point first",
      [
        [".", ""],
        [".5", ".5"],
      ],
      0.5,
      0.5,
    ],
    ["an emptied field", [["", ""]], 7, 0],
    [
      "digits after a cleared field",
      [
        ["", ""],
        ["4", "4"],
        ["42", "42"],
      ],
      42,
      42,
    ],
  ];

  it.each(cases)("keeps %s as typed and commits it on leaving", (_, keys, typing, committed) => {
    render(<XField initial={7} />);
    input().focus();
    for (const [text, reported] of keys) {
      typeText(text);
      // Nothing is written back under the typing: an emptied field does not turn into 0.
      expect((input() as HTMLInputElement).value).toBe(reported);
    }
    expect(stored()).toBe(typing);
    fireEvent.blur(input());
    expect(stored()).toBe(committed);
    expect(input()).toHaveValue(committed);
  });

  it("commits on Enter and keeps the focus", () => {
    render(<XField initial={7} />);
    input().focus();
    typeText("-");
    expect(input()).toHaveValue(null);
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(stored()).toBe(0);
    expect(input()).toHaveValue(0);
    expect(input()).toHaveFocus();
  });

  it("shows a stored value that changes while the field is not being typed into", () => {
    const { rerender } = render(<XField initial={7} />);
    expect(input()).toHaveValue(7);
    rerender(<XField key="other" initial={-3} />);
    expect(input()).toHaveValue(-3);
  });

  it("stores a value that is not a number as 0 once typed into", () => {
    render(<XField initial={"twelve"} />);
    expect(input()).toHaveValue(0);
    typeText("");
    fireEvent.blur(input());
    expect(stored()).toBe(0);
  });
});
