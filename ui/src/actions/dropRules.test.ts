import { describe, expect, it } from "vitest";
import { useScriptStore } from "../store/scriptStore";
import { applyDrop } from "./dropRules";

describe("drops handled by the frame", () => {
  it("a palette entry dropped on the script canvas appends a new action", () => {
    applyDrop("palette-wait", "script-canvas");
    expect(useScriptStore.getState().script.actions).toStrictEqual([{ type: "wait", duration: 1 }]);
  });

  it.each([
    ["palette-wait", null],
    ["palette-wait", "action-0"],
    ["palette-nope", "script-canvas"],
    ["action-0", "script-canvas"],
  ])("%s onto %s does nothing", (source, target) => {
    applyDrop(source, target);
    expect(useScriptStore.getState().script.actions).toEqual([]);
  });
});
