// The lint rules that hold the page's layers, tried on made-up files at real places.
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const eslint = new ESLint({ cwd: process.cwd() });

async function ruleIds(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return result!.messages.map((message) => message.ruleId ?? message.message);
}

describe("the page's layers", () => {
  // [file, code, the rule that refuses it, or null when it is allowed]
  const cases: [string, string, string | null][] = [
    ["src/store/x.ts", 'import "../actions/ActionList";', "no-restricted-imports"],
    ["src/store/x.ts", 'import "../shared/nested";', "no-restricted-imports"],
    ["src/shared/x.ts", 'import "../editor/EditorDialog";', "no-restricted-imports"],
    ["src/x.ts", 'import "./palette/Palette";', "no-restricted-imports"],
    ["src/editor/x.ts", 'import "../actions/InlineEditor";', "no-restricted-imports"],
    ["src/preview/x.ts", 'import "../codeview/render";', "no-restricted-imports"],
    ["src/actions/x.ts", 'import "../frame/App";', "no-restricted-imports"],
    ["src/editor/x.ts", 'import "../bridge";', "no-restricted-imports"],
    ["src/frame/x.ts", 'import "../actions/LoopArea";', "no-restricted-imports"],
    ["src/main.tsx", "export const shell = window.velunda;", "no-restricted-properties"],
    ["src/client.ts", "export const shell = globalThis.velunda;", "no-restricted-properties"],
    ["src/editor/x.ts", 'import "../shared/FieldRow";', null],
    ["src/editor/x.ts", 'import "./styles";', null],
    ["src/frame/x.ts", 'import "../actions/ActionList";', null],
    ["src/bridge.ts", "export const shell = window.velunda;", null],
    ["src/editor/x.test.ts", 'import "../actions/InlineEditor";', null],
  ];
  // The first file linted loads the parser, and the cycle check reads every module an import
  // leads to: far beyond the usual limit on a loaded machine.
  it.each(cases)(
    "%s with %j: %s",
    async (file, code, rule) => {
      const ids = await ruleIds(file, code);
      expect(ids).toEqual(rule === null ? [] : [rule]);
    },
    120_000,
  );
});
