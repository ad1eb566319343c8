// Choosing where a drag lands: among the drop targets whose rectangle holds the pointer
// (edges included), the one with the smallest mean distance from the pointer to its four
// corners. A smaller rectangle inside a larger one always scores lower, so a nested card
// beats its loop's drop zone, the drop zone its card, and a card the whole list.
import type { ClientRect, Collision, CollisionDetection, UniqueIdentifier } from "@dnd-kit/core";

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface DropCandidate<Id> {
  id: Id;
  rect: Box;
}

export function containsPoint(rect: Box, point: Point): boolean {
  return (
    point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom
  );
}

/** Mean distance from the point to the rectangle's four corners, rounded to four decimals. */
export function cornerScore(rect: Box, point: Point): number {
  const corners: Point[] = [
    { x: rect.left, y: rect.top },
    { x: rect.right, y: rect.top },
    { x: rect.left, y: rect.bottom },
    { x: rect.right, y: rect.bottom },
  ];
  const total = corners.reduce((sum, c) => sum + Math.hypot(c.x - point.x, c.y - point.y), 0);
  return Math.round((total / 4) * 1e4) / 1e4;
}

/** The candidates under the point, best first; equal scores keep their given order. */
export function rankDropTargets<Id>(
  point: Point,
  candidates: Iterable<DropCandidate<Id>>,
): { id: Id; score: number }[] {
  const ranked: { id: Id; score: number }[] = [];
  for (const { id, rect } of candidates) {
    if (containsPoint(rect, point)) ranked.push({ id, score: cornerScore(rect, point) });
  }
  // Array.prototype.sort is stable, so ties keep the order of the candidates.
  return ranked.sort((a, b) => a.score - b.score);
}

export function chooseDropTarget<Id>(
  point: Point,
  candidates: Iterable<DropCandidate<Id>>,
): Id | null {
  return rankDropTargets(point, candidates)[0]?.id ?? null;
}

/** The drop-target choice as a collision detection for the drag-and-drop area. */
export const smallestTargetUnderPointer: CollisionDetection = ({
  droppableContainers,
  droppableRects,
  pointerCoordinates,
}) => {
  if (!pointerCoordinates) return [];
  const candidates: DropCandidate<UniqueIdentifier>[] = [];
  for (const container of droppableContainers) {
    const rect: ClientRect | undefined = droppableRects.get(container.id);
    if (rect) candidates.push({ id: container.id, rect });
  }
  const byId = new Map(droppableContainers.map((container) => [container.id, container]));
  return rankDropTargets(pointerCoordinates, candidates).map(({ id, score }): Collision => ({
    id,
    data: { droppableContainer: byId.get(id), value: score },
  }));
};
