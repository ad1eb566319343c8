// Which rows of a long list of equal-height rows to draw for a scroll position.

/**
 * The rows from `first` up to (not including) `end` that are in view, with `overscan` more
 * beyond each edge. A scroll position left over from a longer list counts as the end of
 * this one.
 */
export function rowWindow(
  scrollTop: number,
  count: number,
  rowHeight: number,
  viewHeight: number,
  overscan: number,
): { first: number; end: number } {
  const top = Math.max(0, Math.min(scrollTop, count * rowHeight - viewHeight));
  const first = Math.max(0, Math.floor(top / rowHeight) - overscan);
  const end = Math.min(count, Math.ceil((top + viewHeight) / rowHeight) + overscan);
  return { first, end };
}
