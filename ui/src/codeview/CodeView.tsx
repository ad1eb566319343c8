// The Code view: the script as the view's own Python text in an editable, highlighted area,
// with Copy and, once the text is edited, Update, which reads the text back into the steps.
import { Copy, RefreshCw } from "lucide-react";
import { useRef, useState } from "react";
import Editor from "react-simple-code-editor";
import { backendClient, errorText } from "../client";
import { notifySuccess, showError } from "../shared/feedback";
import type { AutomationScript } from "../catalog";
import { useScriptStore } from "../store/scriptStore";
import { highlightCode } from "./highlight";
import { NESTING_MESSAGE, withinNestingLimit } from "../shared/nested";
import { CodeReadError, readCode } from "./read";
import { renderScript } from "./render";
import "./tokens.css";

const CODE_FONT = '"Fira Code", "Fira Mono", "Consolas", "Monaco", monospace';

/**
 * The text of the document. A document that cannot be rendered keeps the text it had
 * before, and the reason goes to the console.
 */
function useRenderedText(script: AutomationScript): string {
  const [last, setLast] = useState<{ script: AutomationScript | null; text: string }>({
    script: null,
    text: "",
  });
  if (last.script === script) return last.text;
  let text = last.text;
  try {
    text = renderScript(script);
  } catch (error) {
    console.error("Failed to generate Python code:", error);
  }
  setLast({ script, text });
  return text;
}

function copyToClipboard(text: string): void {
  // The outcome is not waited for; a refused write only reaches the console.
  try {
    navigator.clipboard.writeText(text).catch((error: unknown) => {
      console.error("Clipboard write failed:", error);
    });
  } catch (error) {
    console.error("Clipboard write failed:", error);
  }
}

export function CodeView() {
  const script = useScriptStore((store) => store.script);
  const setScript = useScriptStore((store) => store.setScript);
  const rendered = useRenderedText(script);
  // The user's text while edited; null while the text follows the document.
  const [edit, setEdit] = useState<string | null>(null);
  // The document the edited text was rendered from: the steps the user leaves as they were
  // come back from it unchanged.
  const base = useRef<AutomationScript | null>(null);
  // The text as the user last left it, for an Update that waited on Python.
  const latest = useRef<string | null>(null);
  const code = edit ?? rendered;
  const steps = Array.isArray(script.actions) ? script.actions.length : 0;

  const change = (text: string) => {
    if (edit === null) base.current = script;
    latest.current = text;
    setEdit(text);
  };

  const update = async () => {
    const text = code;
    // Python compiles the text first, so that nothing it would refuse reaches the steps.
    let problem;
    try {
      problem = await backendClient.checkPythonSyntax(text);
    } catch (error) {
      showError("Failed to check code: " + errorText(error));
      return;
    }
    if (problem) {
      const where = problem.line > 0 ? `Line ${problem.line}: ` : "";
      showError(`Script not updated. ${where}${problem.message}`);
      return;
    }
    // An edit made while Python looked waits for the next Update.
    if (latest.current !== text) return;
    let actions;
    try {
      actions = readCode(text, Date.now(), base.current ?? undefined);
    } catch (error) {
      if (!(error instanceof CodeReadError)) throw error;
      showError(`Script not updated. ${error.message}`);
      return;
    }
    const current = useScriptStore.getState().script;
    // The edit stays for the user to mend: a document this deep could not be saved or played.
    if (!withinNestingLimit(actions)) {
      showError(`Cannot update from code: ${NESTING_MESSAGE}`);
      return;
    }
    setScript({ ...current, actions });
    setEdit(null);
    base.current = null;
    latest.current = null;
    notifySuccess("Script updated from code!");
  };

  const copy = () => {
    copyToClipboard(code);
    notifySuccess("Python code copied to clipboard!");
  };

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="code-view">
      <div className="flex items-center justify-between border-b border-zinc-800 px-2.5 py-2">
        <span className="text-xs font-semibold tracking-wide text-zinc-400 uppercase">
          Python Code
        </span>
        <div className="flex h-6 items-center gap-1.5">
          <span className="text-[11px] text-zinc-500">
            {steps} {steps === 1 ? "step" : "steps"}
          </span>
          {edit !== null && (
            <button
              type="button"
              title="Update script from code"
              aria-label="Update script from code"
              className="flex h-6 w-6 items-center justify-center rounded bg-blue-600 hover:bg-blue-700"
              onClick={() => void update()}
            >
              <RefreshCw size={14} color="white" aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1 p-1.5">
        <div className="relative h-full">
          <div className="h-full overflow-auto rounded bg-zinc-900" data-testid="code-scroller">
            <Editor
              value={code}
              onValueChange={change}
              highlight={highlightCode}
              padding={16}
              tabSize={2}
              insertSpaces
              placeholder="# No code generated yet"
              className="code-view-tokens"
              textareaClassName="outline-none"
              textareaId="code-view-text"
              style={{
                fontFamily: CODE_FONT,
                fontSize: 14,
                color: "#e5e7eb",
                backgroundColor: "transparent",
                minHeight: "100%",
              }}
            />
          </div>
          <button
            type="button"
            title="Copy code"
            aria-label="Copy code"
            className="absolute top-3 right-3 flex h-7 w-7 items-center justify-center rounded border border-zinc-700 bg-zinc-800 hover:bg-zinc-700"
            onClick={copy}
          >
            <Copy size={14} className="text-zinc-300" aria-hidden="true" />
          </button>
        </div>
      </div>
    </div>
  );
}
