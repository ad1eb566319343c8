import { describe, expect, it } from "vitest";
import type { ClientRect, DroppableContainer, UniqueIdentifier } from "@dnd-kit/core";
import type { Box } from "./dropTarget";
import { chooseDropTarget, cornerScore, smallestTargetUnderPointer } from "./dropTarget";

const box = (left: number, top: number, right: number, bottom: number): Box => ({
  left,
  top,
  right,
  bottom,
});

// The list panel holding a loop card, its drop zone and a nested card, and a plain card.
const targets = [
  { id: "script-canvas", rect: box(0, 0, 400, 800) },
  { id: "action-0", rect: box(6, 40, 394, 300) },
  { id: "loop-container-0", rect: box(50, 90, 386, 290) },
  { id: "nested-0-0", rect: box(56, 96, 380, 140) },
  { id: "action-1", rect: box(6, 304, 394, 350) },
];

describe("drop-target choice", () => {
  // prettier-ignore
  it.each([
    [{ x: 100, y: 110 }, "nested-0-0"],
    [{ x: 100, y: 200 }, "loop-container-0"],
    [{ x: 20, y: 200 }, "action-0"],
    [{ x: 20, y: 320 }, "action-1"],
    [{ x: 200, y: 302 }, "script-canvas"], // the gap between two cards
    [{ x: 200, y: 700 }, "script-canvas"], // below the last card
    [{ x: 56, y: 96 }, "nested-0-0"], // a corner: edges are inside
    [{ x: 500, y: 100 }, null],
  ])("at %o the target is %s", (point, id) => {
    expect(chooseDropTarget(point, targets)).toBe(id);
  });

  it("scores by the mean corner distance rounded to four decimals; a tie keeps the first", () => {
    // Corners at distances 0, 1, 1 and sqrt(2): mean 0.853553... rounds to 0.8536.
    expect(cornerScore(box(0, 0, 1, 1), { x: 0, y: 0 })).toBe(0.8536);
    const same = box(0, 0, 10, 10);
    expect(
      chooseDropTarget({ x: 5, y: 5 }, [
        { id: "a", rect: same },
        { id: "b", rect: { ...same } },
      ]),
    ).toBe("a");
    // Two rectangles whose scores differ only past the fourth decimal tie as well.
    const a = box(0, 0, 10, 10);
    const b = box(0, 0, 10, 10.00001);
    expect(
      chooseDropTarget({ x: 5, y: 5 }, [
        { id: "b", rect: b },
        { id: "a", rect: a },
      ]),
    ).toBe("b");
  });

  it("serves as the drag area's collision detection, best target first", () => {
    const containers = targets.map(({ id }) => ({ id }) as unknown as DroppableContainer);
    const rects = new Map<UniqueIdentifier, ClientRect>(
      targets.map(({ id, rect }) => [
        id,
        { ...rect, width: rect.right - rect.left, height: rect.bottom - rect.top },
      ]),
    );
    const args = {
      active: null,
      collisionRect: { left: 0, top: 0, right: 1, bottom: 1, width: 1, height: 1 },
      droppableContainers: containers,
      droppableRects: rects,
    } as unknown as Parameters<typeof smallestTargetUnderPointer>[0];

    const ids = smallestTargetUnderPointer({ ...args, pointerCoordinates: { x: 100, y: 110 } }).map(
      (c) => c.id,
    );
    expect(ids).toEqual(["nested-0-0", "loop-container-0", "action-0", "script-canvas"]);
    expect(smallestTargetUnderPointer({ ...args, pointerCoordinates: null })).toEqual([]);
  });
});
