// A large table answer on its way from the shell's reply text into the preview's state: the
// reply is parsed once, and the rows that parse made are the rows the panel holds.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { action } from "../actions/testing";
import { loadPreviewTable } from "../shared/dataFrames";
import { PANEL_START, panelReducer } from "./panelState";

const ROWS = 200_000;

// The shell's half of the bridge, as the window runs it, answering every message with `reply`.
function installShellBridge(reply: string) {
  const source = readFileSync(resolve(process.cwd(), "../src/shell/bridge.js"), "utf8");
  const postMessage = vi.fn(async () => reply);
  // It runs against a window of its own, since it makes window.velunda for good; the page's
  // window then gets the bridge object it made.
  const shellWindow: { velunda?: Window["velunda"] } = {
    webkit: { messageHandlers: { velunda: { postMessage } } },
  } as never;
  new Function("window", source)(shellWindow);
  // eslint-disable-next-line no-restricted-properties -- the test puts in the shell's own bridge object
  window.velunda = shellWindow.velunda;
  return postMessage;
}

function replyText(): string {
  const rows = ['["id","name","note"]'];
  for (let i = 0; i < ROWS; i++) rows.push(`["${i}","K\u00f6ln ${i % 7}","a \\"b\\"\\nc"]`);
  return `{"ok":true,"value":[${rows.join(",")}]}`;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("a large table answer", () => {
  it("is parsed once and reaches the panel as the parsed rows, not a copy", async () => {
    const reply = replyText();
    installShellBridge(reply);
    const parse = vi.spyOn(JSON, "parse");

    const reader = action("read_csv", { var_name: "df", file_path: "big.csv" });
    const table = await loadPreviewTable([reader], -1, "df");
    const state = panelReducer(PANEL_START, { kind: "loaded", table, frame: "df", step: -1 });

    const parsesOfTheReply = parse.mock.calls.filter(([text]) => text === reply);
    expect(parsesOfTheReply).toHaveLength(1);
    const parsed = parse.mock.results[parse.mock.calls.findIndex(([text]) => text === reply)]!
      .value as { value: unknown };
    expect(state.table).toBe(parsed.value);
    expect(state.table).toHaveLength(ROWS + 1);
    expect(state.table![ROWS]).toEqual([
      String(ROWS - 1),
      `K\u00f6ln ${(ROWS - 1) % 7}`,
      'a "b"\nc',
    ]);
  });
});
