import { CircleCheck } from "lucide-react";
import { useFeedbackStore } from "../shared/feedback";

/**
 * The success notes, at the bottom right of the window, away from the toolbar. The live region
 * is always in the page, so a screen reader announces each note as it is added. The notes take
 * no pointer: a click goes to whatever lies under them.
 */
export function Notices() {
  const notices = useFeedbackStore((store) => store.notices);
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="notices"
      className="pointer-events-none fixed right-4 bottom-4 z-40 flex w-80 flex-col items-end gap-2"
    >
      {notices.map((notice) => (
        <div
          key={notice.id}
          data-testid="notice"
          className="flex max-w-full items-center gap-2 rounded-md border border-zinc-700 bg-zinc-800 px-3 py-2 text-xs text-zinc-100 shadow-lg"
        >
          <CircleCheck size={14} className="shrink-0 text-green-400" aria-hidden="true" />
          <span className="break-words">{notice.text}</span>
        </div>
      ))}
    </div>
  );
}
