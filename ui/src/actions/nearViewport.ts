// Which card positions lie near the visible part of the card area. Only those cards take part
// in dragging: a drag re-renders every sortable item on each pointer move, which with a
// thousand cards costs far more than a frame, while cards far off screen can never be under
// the pointer anyway. Cards that scroll near (the list scrolls by itself during a drag) join
// at once and are measured as drop targets when they do.
import { useCallback, useEffect, useRef, useState } from "react";

/** How far beyond the visible area a card still counts as near. */
const MARGIN = "800px 0px";

export interface NearViewport {
  /** Positions near the visible area, or null when every card counts as near. */
  near: ReadonlySet<number> | null;
  /** Ref for the scrolling area. */
  setRoot(element: HTMLElement | null): void;
  /**
   * Watches a card's outer element, which carries its position in data-index; the function
   * it returns stops watching it (the cleanup of a ref callback).
   */
  observe(element: HTMLElement | null): (() => void) | undefined;
}

export function useNearViewport(): NearViewport {
  const supported = typeof IntersectionObserver !== "undefined";
  const [root, setRoot] = useState<HTMLElement | null>(null);
  const [near, setNear] = useState<ReadonlySet<number>>(() => new Set());
  const observer = useRef<IntersectionObserver | null>(null);
  const elements = useRef(new Set<HTMLElement>());

  useEffect(() => {
    if (!supported || root === null) return;
    const watcher = new IntersectionObserver(
      (entries) =>
        setNear((old) => {
          let next: Set<number> | null = null;
          for (const entry of entries) {
            if (!elements.current.has(entry.target as HTMLElement)) continue;
            const index = Number((entry.target as HTMLElement).dataset.index);
            if (entry.isIntersecting === old.has(index) && next === null) continue;
            next ??= new Set(old);
            if (entry.isIntersecting) next.add(index);
            else next.delete(index);
          }
          return next ?? old;
        }),
      { root, rootMargin: MARGIN },
    );
    for (const element of elements.current) watcher.observe(element);
    observer.current = watcher;
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [supported, root]);

  const observe = useCallback((element: HTMLElement | null) => {
    // With a cleanup returned, React never calls the ref with null; the check is for types.
    if (element === null) return undefined;
    elements.current.add(element);
    observer.current?.observe(element);
    return () => {
      elements.current.delete(element);
      observer.current?.unobserve(element);
    };
  }, []);

  return { near: supported ? near : null, setRoot, observe };
}
