import { describe, expect, it } from "vitest";
import { renderHook } from "@testing-library/react";
import { actionDragId } from "./dragIds";
import { idCapacity, useSortableIds } from "./sortableIds";

describe("sortable ids", () => {
  it.each([
    // count, current capacity, expected capacity
    [0, 0, 0],
    [1, 0, 256],
    [256, 0, 256],
    [257, 256, 512],
    [1000, 0, 1024],
    [1001, 1024, 1024],
    [1024, 1024, 1024],
    [1025, 1024, 1280],
    // Shrinking keeps the ids until they are two blocks too many.
    [600, 1024, 1024],
    [513, 1024, 1024],
    [512, 1024, 512],
    [0, 1024, 0],
  ])("%i cards with ids for %i positions get ids for %i", (count, current, expected) => {
    expect(idCapacity(count, current)).toBe(expected);
  });

  it("keeps the same array while the cards fit in it, and always covers every card", () => {
    const { result, rerender } = renderHook(({ count }) => useSortableIds(count), {
      initialProps: { count: 3 },
    });
    const first = result.current;
    expect(first.slice(0, 3)).toEqual([actionDragId(0), actionDragId(1), actionDragId(2)]);
    rerender({ count: 200 });
    expect(result.current).toBe(first);
    rerender({ count: 300 });
    expect(result.current).not.toBe(first);
    expect(result.current.indexOf(actionDragId(299))).toBe(299);
    expect(new Set(result.current).size).toBe(result.current.length);
  });
});
