import { describe, expect, it } from "vitest";
import { rowWindow } from "./rowWindow";

describe("row window", () => {
  // Rows of 24 px in a view of 240 px (ten rows), two more drawn beyond each edge.
  // prettier-ignore
  it.each([
    ["at the top", 0, 1000, { first: 0, end: 12 }],
    ["scrolled by half a row", 12, 1000, { first: 0, end: 13 }],
    ["in the middle", 2400, 1000, { first: 98, end: 112 }],
    ["at the end", 1000 * 24 - 240, 1000, { first: 988, end: 1000 }],
    ["a position left from a longer list", 50000, 30, { first: 18, end: 30 }],
    ["fewer rows than fit", 0, 3, { first: 0, end: 3 }],
    ["no rows", 500, 0, { first: 0, end: 0 }],
  ])("%s", (_, scrollTop, count, expected) => {
    expect(rowWindow(scrollTop, count, 24, 240, 2)).toEqual(expected);
  });
});
