// Writing text to the system clipboard from the page.

/**
 * Writes `text` to the clipboard. The asynchronous clipboard interface is used where the web
 * view offers it; otherwise the text is copied from a hidden text area with the editing
 * command, which a key press or click in progress allows. Rejects when neither works.
 */
export async function writeClipboardText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  const focused = document.activeElement;
  document.body.appendChild(area);
  try {
    area.select();
    if (!document.execCommand("copy")) throw new Error("the copy command was refused");
  } finally {
    area.remove();
    if (focused instanceof HTMLElement) focused.focus();
  }
}
