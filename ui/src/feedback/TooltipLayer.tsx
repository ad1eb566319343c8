import { useEffect, useState } from "react";

/** How long the pointer rests on a control before its tip shows. */
export const TIP_DELAY_MS = 400;

interface Tip {
  text: string;
  left: number;
  top: number;
}

/**
 * The page's tooltips, drawn by the page itself from the controls' `title` texts.
 *
 * The web view's own tooltips are left to the windowing toolkit, which never hears that the
 * control went away: a tip stays over a dialog that its button opened, or over the panel its
 * button collapsed, until the pointer moves on. So while the pointer is over a control its
 * `title` is held aside (the web view then finds none to show) and this layer shows the text.
 * The tip goes when the pointer leaves the control or presses anywhere, on Escape, and when the
 * control leaves the page. The `title` is put back once the pointer has left the control (or the
 * window lost the focus): put back under a resting pointer, after a press or Escape, it would
 * bring up the web view's own black tip in place of the one just put away.
 */
export function TooltipLayer() {
  const [tip, setTip] = useState<Tip | null>(null);

  useEffect(() => {
    let anchor: HTMLElement | null = null;
    let text = "";
    let timer: ReturnType<typeof setTimeout> | undefined;
    // The tip was put away while the pointer stays on its control.
    let dismissed = false;

    const dismiss = () => {
      clearTimeout(timer);
      dismissed = anchor !== null;
      setTip(null);
    };
    const release = () => {
      clearTimeout(timer);
      dismissed = false;
      if (anchor?.isConnected && !anchor.hasAttribute("title")) anchor.setAttribute("title", text);
      anchor = null;
      setTip(null);
    };
    const take = (element: HTMLElement) => {
      text = element.getAttribute("title") ?? "";
      element.removeAttribute("title");
    };
    const show = () => {
      if (!anchor?.isConnected || text === "") return;
      const rect = anchor.getBoundingClientRect();
      // Under the control, or over it near the window's bottom; kept inside the window.
      const below = rect.bottom + 30 < window.innerHeight;
      const left = Math.min(Math.max(rect.left + rect.width / 2, 90), window.innerWidth - 90);
      setTip({ text, left, top: below ? rect.bottom + 6 : rect.top - 28 });
    };

    const onOver = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      const element = target?.closest<HTMLElement>("[title]") ?? null;
      if (element === null || element === anchor) {
        // Over the control whose tip was put away (its title is held aside): the tip shows
        // again after the rest.
        if (dismissed && target !== null && anchor?.contains(target)) {
          dismissed = false;
          timer = setTimeout(show, TIP_DELAY_MS);
        }
        return;
      }
      release();
      anchor = element;
      take(element);
      timer = setTimeout(show, TIP_DELAY_MS);
    };
    const onOut = (event: MouseEvent) => {
      if (anchor === null) return;
      const to = event.relatedTarget instanceof Node ? event.relatedTarget : null;
      if (to === null || !anchor.contains(to)) release();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") dismiss();
    };
    // A control that goes, or whose text changes under the pointer: the tip goes or follows.
    const observer = new MutationObserver(() => {
      if (anchor === null) return;
      if (!anchor.isConnected) release();
      else if (anchor.hasAttribute("title")) {
        take(anchor);
        setTip((old) => (old === null ? old : { ...old, text }));
      }
    });
    observer.observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ["title"],
    });
    document.addEventListener("mouseover", onOver);
    document.addEventListener("mouseout", onOut);
    document.addEventListener("mousedown", dismiss, true);
    document.addEventListener("keydown", onKey, true);
    window.addEventListener("blur", release);
    return () => {
      observer.disconnect();
      document.removeEventListener("mouseover", onOver);
      document.removeEventListener("mouseout", onOut);
      document.removeEventListener("mousedown", dismiss, true);
      document.removeEventListener("keydown", onKey, true);
      window.removeEventListener("blur", release);
      release();
    };
  }, []);

  if (tip === null) return null;
  return (
    <div
      role="tooltip"
      className="pointer-events-none fixed z-[70] max-w-xs -translate-x-1/2 rounded border border-zinc-700 bg-zinc-800 px-2 py-1 text-[11px] text-zinc-100 shadow-lg"
      style={{ left: tip.left, top: tip.top }}
    >
      {tip.text}
    </div>
  );
}
