import { useFrameStore } from "../store/frameStore";
import { buttonClass } from "../button";

/** The step a playback failed in, Python's last error line under it, the traceback behind Details. */
export function PlaybackFailure() {
  const failure = useFrameStore((store) => store.playbackFailure);
  const close = () => useFrameStore.getState().setPlaybackFailure(null);
  if (!failure) return null;
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50">
      <div
        role="alertdialog"
        aria-labelledby="playback-failure-title"
        className="flex max-h-[80vh] w-[560px] flex-col gap-3 rounded-lg border border-zinc-800 bg-zinc-900 p-4 text-zinc-200"
        onKeyDown={(event) => {
          if (event.key === "Escape") close();
        }}
      >
        <h2 id="playback-failure-title" className="text-sm font-semibold text-zinc-100">
          Playback error
        </h2>
        <p className="text-xs break-words text-red-400" data-testid="playback-failure-step">
          {failure.headline}
        </p>
        <details className="min-h-0 overflow-auto text-xs text-zinc-400">
          <summary className="cursor-pointer select-none hover:text-zinc-200">Details</summary>
          <pre className="mt-2 font-mono text-[11px] whitespace-pre-wrap">{failure.details}</pre>
        </details>
        <div className="flex justify-end">
          <button
            type="button"
            autoFocus
            className={buttonClass("primary", "text-xs")}
            onClick={close}
          >
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
