import { describe, expect, it } from "vitest";
import type { PlaybackProgress } from "./progress";
import { IDLE, STOPPED, noteSeen, runEnded, runStarted, stepNoted, stepStarted } from "./progress";

// Steps 3 to 5 of a document of 6 (positions 2, 3, 4), step 4 running.
const fromThird: PlaybackProgress = { ...runStarted(2, 3, 6), runningStep: 3 };

describe("playback progress", () => {
  it.each<[string, unknown, number | null]>([
    ["first step of the run", 0, 2],
    ["last step of the run", 2, 4],
    ["same step again", 1, 3],
    ["past the run's steps", 3, 3],
    ["negative", -1, 3],
    ["fraction", 1.5, 3],
    ["not a number", "1", 3],
    ["missing", undefined, 3],
  ])("a report of %s", (_name, index, runningStep) => {
    expect(stepStarted(fromThird, index).runningStep).toBe(runningStep);
  });

  it("changes nothing, not even the object, for a report that does not fit", () => {
    expect(stepStarted(fromThird, 7)).toBe(fromThird);
    expect(stepStarted(fromThird, 1)).toBe(fromThird);
    expect(stepStarted(IDLE, 0)).toBe(IDLE);
  });

  it.each<[string, unknown, string | null]>([
    ["a step of the played part, by its number in the document", 2, "Step 4: not found"],
    ["a data step run ahead", 0, "Step 1: not found"],
    ["past the run's steps", 4, null],
    ["not a number", "1", null],
  ])("a note of %s", (_name, index, note) => {
    const run = runStarted(2, 3, 6, [0]);
    expect(stepNoted(run, index, "not found").note).toBe(note);
  });

  it("keeps a step's note when the run ends, and a stop's note over it", () => {
    const noted = stepNoted(fromThird, 0, "clicked the recorded position (1, 2)");
    expect(runEnded(noted, false).note).toBe("Step 3: clicked the recorded position (1, 2)");
    expect(runEnded(noted, true).note).toBe(STOPPED);
  });

  it.each([
    [true, STOPPED],
    [false, null],
  ])("ends a run stopped=%s with the note %s and no running step", (stopped, note) => {
    const ended = runEnded(fromThird, stopped);
    expect(ended.runningStep).toBeNull();
    expect(ended.note).toBe(note);
    expect(noteSeen(ended).note).toBeNull();
  });

  it("starts a run without the last run's note or step", () => {
    expect(runStarted(0, 4, 4)).toEqual({
      runningStep: null,
      offset: 0,
      count: 4,
      lead: [],
      total: 4,
      note: null,
    });
  });

  it("maps the reports of the data steps run ahead of a later part to their own cards", () => {
    // Steps 1 and 3 (positions 0 and 2) run first, then positions 5 and 6.
    const run = runStarted(5, 2, 7, [0, 2]);
    const cards = [0, 1, 2, 3, 4].map((index) => stepStarted(run, index).runningStep);
    expect(cards).toEqual([0, 2, 5, 6, null]);
  });
});
