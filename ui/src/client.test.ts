import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { backendClient, onActionRecorded } from "./client";
import { initialScript } from "./store/operations";
import { installFakeBridge } from "./test/fakeBridge";

describe("backend client", () => {
  it("hands back the command's result", async () => {
    const bridge = installFakeBridge((name) => (name === "pick_position" ? [10, 20] : null));
    await expect(backendClient.pickPosition()).resolves.toEqual([10, 20]);
    expect(bridge.invoke).toHaveBeenCalledWith("pick_position", {});
  });

  it("fails with the backend's error text", async () => {
    const bridge = installFakeBridge();
    bridge.invoke.mockRejectedValueOnce("Failed to read CSV: no such file");
    await expect(backendClient.loadCsvData("x")).rejects.toBe("Failed to read CSV: no such file");
    bridge.invoke.mockRejectedValueOnce(new Error("bridge broke"));
    await expect(backendClient.stopPlayback()).rejects.toBe("bridge broke");
  });

  it("fails with a text when there is no shell", async () => {
    await expect(backendClient.playScript(initialScript("2025-01-01T00:00:00.000Z"))).rejects.toBe(
      "The desktop shell is not available",
    );
  });

  it("uses the fixed command names and argument keys", async () => {
    const bridge = installFakeBridge();
    const script = initialScript("2025-01-01T00:00:00.000Z");
    const actions = [{ type: "wait", duration: 1 }];
    await backendClient.startRecording();
    await backendClient.stopRecording();
    await backendClient.playScript(script);
    await backendClient.stopPlayback();
    await backendClient.saveScript(script, "/a.json");
    await backendClient.loadScript("/b.json");
    await backendClient.exportPython(script, "/c.py");
    await backendClient.writeRecoveryFile(script, null);
    await backendClient.readRecoveryFile();
    await backendClient.removeRecoveryFile();
    await backendClient.pickPosition();
    await backendClient.loadCsvData("/d.csv");
    await backendClient.detectCsvColumns("/e.csv");
    await backendClient.executeUntilStep({ actions, stepIndex: 0, varName: "df" });
    await backendClient.stopPreview();
    expect(bridge.invoke.mock.calls).toEqual([
      ["start_recording", {}],
      ["stop_recording", {}],
      ["play_script", { script }],
      ["stop_playback", {}],
      ["save_script", { script, path: "/a.json" }],
      ["load_script", { path: "/b.json" }],
      ["export_python", { script, path: "/c.py" }],
      ["write_recovery_file", { script, path: null }],
      ["read_recovery_file", {}],
      ["remove_recovery_file", {}],
      ["pick_position", {}],
      ["load_csv_data", { path: "/d.csv" }],
      ["detect_csv_columns", { path: "/e.csv" }],
      ["execute_until_step", { actions, stepIndex: 0, varName: "df" }],
      ["stop_preview", {}],
    ]);
  });

  it("calls only commands of the backend's own table", async () => {
    // The backend's names, read from its command table: each entry starts `{"name", RunOn::`.
    const table = readFileSync(resolve(process.cwd(), "../src/commands/command_table.cpp"), "utf8");
    const backend = [...table.matchAll(/\{"([a-z_]+)", RunOn::/g)].map((match) => match[1] ?? "");
    expect(backend).toContain("play_script");

    // Every call of the client, with stand-in arguments: the names are what is checked.
    const bridge = installFakeBridge();
    const anything: unknown = new Proxy({}, { get: () => anything });
    for (const [name, method] of Object.entries(backendClient)) {
      if (name.startsWith("on")) continue; // event subscriptions, no command
      await (method as (...args: unknown[]) => Promise<unknown>)(
        anything,
        anything,
        anything,
        anything,
      );
    }
    const called = new Set(bridge.invoke.mock.calls.map(([name]) => name));
    expect([...called].filter((name) => !backend.includes(name))).toEqual([]);
    // The commands the page does not call, each for a reason given in docs/architecture.md.
    expect(backend.filter((name) => !called.has(name)).sort()).toEqual([
      "generate_python_code",
      "get_python_info",
      "load_json_data",
      "play_actions",
      "save_file_dialog",
      "select_file",
      "select_folder",
    ]);
  });

  it("delivers recorded actions until the subscription ends", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await onActionRecorded((action) => seen.push(action));
    bridge.emit("action-recorded", { type: "click", x: 1 });
    bridge.emit("recording-error", "ignored");
    stop();
    bridge.emit("action-recorded", { type: "click", x: 2 });
    expect(seen).toEqual([{ type: "click", x: 1 }]);
    expect(bridge.listenerCount("action-recorded")).toBe(0);
  });
});
