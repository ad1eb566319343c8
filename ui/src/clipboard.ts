// Writing text to the system clipboard from the page. The page is served from a secure
// origin of its own, so the web view offers the asynchronous clipboard interface; it
// accepts a write while a key press or click is being handled.

/** Writes `text` to the clipboard; rejects when the web view refuses. */
export async function writeClipboardText(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error("The clipboard is not available");
  await navigator.clipboard.writeText(text);
}
