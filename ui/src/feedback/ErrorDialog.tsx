import * as Dialog from "@radix-ui/react-dialog";
import { FocusScope } from "@radix-ui/react-focus-scope";
import { buttonClass } from "../button";
import { dismissError, useFeedbackStore } from "../shared/feedback";

/**
 * The page's one form of error: a dark dialog with the message, any details folded under it,
 * and OK. It runs in the dialog primitive's non-modal form with a dim layer and a trapped focus
 * scope of its own, as the editor dialog does, so the long list behind is not restyled.
 */
export function ErrorDialog() {
  const error = useFeedbackStore((store) => store.errors[0] ?? null);
  return (
    <Dialog.Root
      modal={false}
      open={error !== null}
      onOpenChange={(open) => {
        if (!open) dismissError();
      }}
    >
      <Dialog.Portal>
        <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/50 p-4">
          <FocusScope trapped loop asChild>
            <Dialog.Content
              key={error?.id}
              role="alertdialog"
              aria-modal="true"
              data-testid="error-dialog"
              className="flex max-h-[80vh] w-[560px] max-w-full flex-col gap-3 rounded-lg border border-zinc-800 bg-zinc-900 p-4 text-zinc-200 shadow-lg"
              onInteractOutside={(event) => event.preventDefault()}
            >
              <Dialog.Title className="text-sm font-semibold text-zinc-100">
                {error?.title}
              </Dialog.Title>
              <Dialog.Description
                className="text-xs break-words whitespace-pre-wrap text-red-400"
                data-testid="error-text"
              >
                {error?.text}
              </Dialog.Description>
              {error?.details !== undefined && (
                <details className="min-h-0 overflow-auto text-xs text-zinc-400">
                  <summary className="cursor-pointer select-none hover:text-zinc-200">
                    Details
                  </summary>
                  <pre className="mt-2 font-mono text-[11px] whitespace-pre-wrap">
                    {error.details}
                  </pre>
                </details>
              )}
              <div className="flex justify-end">
                <Dialog.Close asChild>
                  <button type="button" autoFocus className={buttonClass("primary", "text-xs")}>
                    OK
                  </button>
                </Dialog.Close>
              </div>
            </Dialog.Content>
          </FocusScope>
        </div>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
