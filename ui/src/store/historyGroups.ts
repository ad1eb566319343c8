// Which document changes the undo history folds into one step.
//
// Typing into a text field changes the document on every key press; undo should take back
// the whole run of typing in that field, not one letter. A change made while an input event
// of a text field is being dispatched belongs to that field's group, and joins the step the
// group opened as long as nothing else was recorded in between and the field kept the focus.
// While a recording runs, every change joins the one step the recording opened.

const RECORDING = Symbol("recording");

type GroupKey = EventTarget | typeof RECORDING;

/** The text field whose input event is being dispatched right now, if any. */
let typingIn: EventTarget | null = null;
/** The group of the last recorded step, while further changes may still join it. */
let openGroup: GroupKey | null = null;
let recording = false;

/** Inputs that take typed text; check boxes, sliders and the like make a step per change. */
const TYPED_INPUTS = new Set(["text", "search", "number", "email", "url", "tel", "password", ""]);

export function isTypingField(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return TYPED_INPUTS.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}

/**
 * Whether a change about to be recorded starts a step of its own (true) or joins the open
 * one (false). Called by the history for each change it would record.
 */
export function startsStep(): boolean {
  const key: GroupKey | null = recording ? RECORDING : typingIn;
  if (key !== null && key === openGroup) return false;
  openGroup = key;
  return true;
}

/** Ends the open group: the next change is a step of its own (after an undo, for example). */
export function closeGroup(): void {
  openGroup = null;
}

/** While on, every change joins one step; switching either way closes the open group. */
export function setRecordingGroup(on: boolean): void {
  recording = on;
  openGroup = null;
}

/** Watches the window's input events; returns the function that stops watching. */
export function watchTyping(target: Window): () => void {
  const onInputCapture = (event: Event) => {
    typingIn = isTypingField(event.target) ? event.target : null;
    // Normally cleared when the event has bubbled up to the window; should a handler stop
    // it on the way, a fresh task clears it, long before any other change can come.
    if (typingIn !== null) setTimeout(() => (typingIn = null), 0);
  };
  const onInputDone = () => {
    typingIn = null;
  };
  const onFocusOut = (event: Event) => {
    if (event.target === openGroup) openGroup = null;
  };
  target.addEventListener("input", onInputCapture, true);
  target.addEventListener("input", onInputDone);
  target.addEventListener("focusout", onFocusOut, true);
  return () => {
    target.removeEventListener("input", onInputCapture, true);
    target.removeEventListener("input", onInputDone);
    target.removeEventListener("focusout", onFocusOut, true);
  };
}
