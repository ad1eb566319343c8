import { describe, expect, it } from "vitest";
import { edgeScrollSpeed } from "./autoScroll";

// An area 500 pixels high from y = 100 to 600: its edge zones are the 100 pixels at each end.
const box = { left: 0, right: 300, top: 100, bottom: 600 };
const short = 2_000; // a few dozen cards: the smallest edge speed, 2,000 px/s
const long = 500_000; // ten thousand cards: the whole list in eight seconds, 62,500 px/s

describe("edgeScrollSpeed", () => {
  // prettier-ignore
  it.each([
    ["in the middle", 150, 350, long, 0],
    ["where the bottom zone starts", 150, 500, long, 0],
    ["half-way into the bottom zone", 150, 550, long, 31_250],
    ["at the bottom edge", 150, 600, long, 62_500],
    ["at the top edge", 150, 100, long, -62_500],
    ["half-way into the top zone", 150, 150, long, -31_250],
    ["at the bottom edge of a short list", 150, 600, short, 2_000],
    ["below the area", 150, 601, long, 0],
    ["beside the area", 301, 590, long, 0],
  ])("%s", (_, x, y, height, speed) => {
    expect(edgeScrollSpeed(x, y, box, height)).toBeCloseTo(speed);
  });

  it("is nothing for an area with no height", () => {
    expect(edgeScrollSpeed(0, 0, { left: 0, right: 10, top: 0, bottom: 0 }, long)).toBe(0);
  });
});
