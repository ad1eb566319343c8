import { describe, expect, it } from "vitest";
import { pointInPicture, targetPicture, withCapture } from "./targetPicture";

describe("targetPicture", () => {
  it.each([
    ["a PNG's base64 text", "iVBORw0KGgo=", "iVBORw0KGgo="],
    ["empty: no picture", "", null],
    ["text that is not base64", 'AAAA"><script>', null],
    ["a number", 5, null],
    ["missing", undefined, null],
  ])("%s", (_name, image, expected) => {
    expect(targetPicture({ type: "click", ...(image === undefined ? {} : { image }) })).toBe(
      expected,
    );
  });
});

describe("pointInPicture", () => {
  it.each([
    ["in the middle of the screen", 500, 400, [32, 32]],
    ["near the left and top edges, where the picture is moved in", 5, 31, [5, 31]],
    ["at the origin", 0, 0, [0, 0]],
    ["numbers as text", "7", "700", [7, 32]],
    ["not numbers", "abc", "x", [32, 32]],
  ])("%s", (_name, x, y, expected) => {
    expect(pointInPicture(x, y)).toEqual(expected);
  });
});

describe("withCapture", () => {
  const click = { type: "click", x: 1, y: 2 };
  it("puts the picture and the window's title into the action", () => {
    expect(withCapture(click, { image: "AAAA", window: "Notes" })).toEqual({
      ...click,
      image: "AAAA",
      window: "Notes",
    });
    expect(withCapture(click, { image: "AAAA" })).toEqual({ ...click, image: "AAAA", window: "" });
  });

  it.each([
    ["nothing", undefined],
    ["no picture", { window: "Notes" }],
    ["a picture that is not base64", { image: "')+x", window: "Notes" }],
  ])("leaves the action as it is for %s", (_name, capture) => {
    expect(withCapture(click, capture)).toBe(click);
  });
});
