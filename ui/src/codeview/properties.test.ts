// Properties of the Code view's round trip over generated documents: every operation, loops
// nested three deep, values of 0 and absent values, hostile text and members the catalog does
// not know. Reading the rendering back with no edit gives the document; an edit of one step
// changes that step alone.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import type { Action, AutomationScript, JsonValue } from "../catalog";
import { createAction, operations } from "../catalog";
import { initialScript } from "../store/operations";
import { readCode } from "./read";
import { headerLines, renderScript, renderSteps } from "./render";

/** Runs per property; `make test` runs each a few thousand times. */
const RUNS = 2500;

const HOSTILE_CHARS = [
  "a",
  " ",
  "'",
  '"',
  '"""',
  "\\",
  "{",
  "}",
  "{x}",
  "\n",
  "\r",
  "\t",
  "\0",
  "#",
  "é",
  "😀",
  ":",
  "(",
  ")",
];
const hostileText = fc
  .array(fc.constantFrom(...HOSTILE_CHARS), { maxLength: 8 })
  .map((parts) => parts.join(""));

/** Members the catalog does not know, with any JSON value. */
const anyValue: fc.Arbitrary<JsonValue> = fc.oneof(
  hostileText,
  fc.constantFrom<JsonValue>(0, 1, 0.05, -3, 2.5, false, true, null, "", "auto"),
  fc.array(fc.constantFrom("name", "age"), { maxLength: 3 }),
  fc.dictionary(fc.constantFrom("k", "a b"), fc.constantFrom<JsonValue>(1, "v", null), {
    maxKeys: 2,
  }),
);

/**
 * Field values: numbers (0 among them) where the line writes a number, names where it writes
 * a name, the page's options where it offers them, and hostile text wherever the line quotes
 * the value. A value written bare into the line is kept to what Python can read there: the
 * Update that reads the text back first has Python compile it.
 */
const NUMBER = fc.constantFrom<JsonValue>(0, 1, 0.05, 2.5, 1e-7, 300, "");
const FIELD_VALUES: Record<string, fc.Arbitrary<JsonValue>> = {
  x: NUMBER,
  y: NUMBER,
  duration: NUMBER,
  interval: NUMBER,
  iterations: fc.constantFrom<JsonValue>(0, 1, 3, ""),
  button: fc.constantFrom("left", "right", "middle"),
  var_name: fc.constantFrom("df", "df2", "_t"),
  var_name2: fc.constantFrom("df", "df2"),
  delimiter: fc.constantFrom("auto", ";", ",", "\t"),
  encoding: fc.constantFrom("auto", "utf-8", "latin-1"),
  columns: fc.oneof(
    fc.constant(""),
    fc.array(fc.constantFrom("name", "age"), { minLength: 1, maxLength: 3 }),
  ),
  filter_operator: fc.constantFrom("==", "!=", ">", "<", ">=", "<=", "contains"),
  text: hostileText,
  key: hostileText,
  file_path: hostileText,
  column: hostileText,
  filter_value: fc.oneof(hostileText, fc.constantFrom("25", " 2.5e3 ", "0x1F", "")),
  sheet_name: hostileText,
  data_source: hostileText,
};

/** Custom code: whole statements, compound and multi-line ones among them. */
const customCode = fc.oneof(
  hostileText.map((text) => `value = ${JSON.stringify(text)}`),
  fc.constantFrom(
    "if ready:\n    go()\nelse:\n    wait()",
    'text = """a\n\n\tb"""',
    "try:\n    f()\nexcept ValueError:\n    pass\nfinally:\n    g()",
    "values = [\n    1,\n\n    2,\n]",
    "@decorate\ndef helper():\n    return 1",
    "total = 1 + \\\n    2",
    "keyboard.press('tab')",
    "time.sleep(1)",
    "# a comment in code\nx = 1",
    "for i in range(3):\n    pass",
    "if x:\n\ty = 1\n\tz = 2",
  ),
);

const TYPES = operations.map((operation) => operation.id);
const unknownMembers = fc.dictionary(
  fc.constantFrom("extra", "note", "modified_at", "$id"),
  anyValue,
  { maxKeys: 2 },
);

function actionArbitrary(depth: number): fc.Arbitrary<Action> {
  const types = depth >= 3 ? TYPES.filter((type) => !type.startsWith("loop")) : TYPES;
  const known = fc
    .record({
      type: fc.constantFrom(...types),
      values: fc.record(FIELD_VALUES, { requiredKeys: [] }),
      extra: unknownMembers,
      code: customCode,
      nested: depth >= 3 ? fc.constant([]) : fc.array(fc.constant(null), { maxLength: 3 }),
      seed: fc.nat(),
    })
    .chain(({ type, values, extra, code, nested, seed }) => {
      const action: Action = {
        ...createAction(type),
        ...values,
        ...extra,
        type,
        timestamp: seed / 1000,
      };
      if (type === "custom") action.code = code;
      if (!type.startsWith("loop")) return fc.constant(action);
      return fc
        .array(actionArbitrary(depth + 1), { maxLength: nested.length })
        .map((inner) => ({ ...action, actions: inner }));
    });
  const unknown = fc
    .record({ type: fc.constantFrom("foo", "Click", "mystery step"), extra: unknownMembers })
    .map(({ type, extra }) => ({ ...extra, type }) as Action);
  return fc.oneof({ weight: 8, arbitrary: known }, { weight: 1, arbitrary: unknown });
}

const documents = fc
  .record({
    name: hostileText,
    description: fc.oneof(fc.constant(""), hostileText, fc.constant('x\n"""\ny')),
    actions: fc.array(actionArbitrary(1), { maxLength: 8 }),
  })
  .map(({ name, description, actions }): AutomationScript => ({
    ...initialScript("2025-01-31T09:15:02.123Z"),
    name,
    description,
    actions,
  }));

describe("the Code view's round trip", () => {
  it("gives the same document back when nothing was edited", () => {
    fc.assert(
      fc.property(documents, (script) => {
        expect(readCode(renderScript(script), 0, script)).toEqual(script.actions);
      }),
      { numRuns: RUNS },
    );
  }, 300_000);

  it("changes only the step whose lines were edited", () => {
    fc.assert(
      fc.property(documents, fc.nat(), (script, pick) => {
        fc.pre(script.actions.length > 0);
        const index = pick % script.actions.length;
        const { spans } = renderSteps(script.actions);
        const span = spans.filter((candidate) => candidate.depth === 1)[index]!;
        fc.pre(span.end > span.start);
        const lines = renderScript(script).split("\n");
        const offset = headerLines(script).join("\n").split("\n").length;
        lines.splice(offset + span.start, span.end - span.start, "    time.sleep(4321.5)");
        const read = readCode(lines.join("\n"), 0, script);
        const expected = script.actions.map((action, i) =>
          i === index ? { ...createAction("wait"), duration: 4321.5, timestamp: 0 } : action,
        );
        expect(read).toEqual(expected);
      }),
      { numRuns: RUNS },
    );
  }, 300_000);
});
