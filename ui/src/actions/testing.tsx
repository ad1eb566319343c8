// Fixture builders shared by the action list's tests.
import { vi } from "vitest";
import { render } from "@testing-library/react";
import type { Action } from "../catalog";
import { createAction } from "../catalog";
import { BuilderDnd } from "./BuilderDnd";
import { useScriptStore } from "../store/scriptStore";
import { ActionList } from "./ActionList";

/** A new action of the operation with some members changed. */
export function action(type: string, members: Record<string, Action[string]> = {}): Action {
  return { ...createAction(type), ...members };
}

export function loop(
  type: string,
  nested: Action[],
  members: Record<string, Action[string]> = {},
): Action {
  return action(type, { ...members, actions: nested });
}

export function loadActions(actions: Action[]): void {
  const { script } = useScriptStore.getState();
  useScriptStore.getState().setScript({ ...script, actions });
}

export const actions = () => useScriptStore.getState().script.actions;

/**
 * jsdom lays nothing out: every size reads 0, and a list that draws only the cards that fit in
 * its visible area would draw none. For the running test the card area is `areaHeight` pixels
 * tall and every drawn card `cardHeight` (the spies end with the test).
 */
export function stubLayout(areaHeight = 600, cardHeight = 50): void {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.dataset.testid === "card-area" ? areaHeight : 0;
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.dataset.index !== undefined ? cardHeight : 0;
  });
}

/** The list as the Builder view shows it, inside its drag-and-drop area. */
export function renderList(list: Action[] = []) {
  stubLayout();
  loadActions(list);
  return render(
    <BuilderDnd>
      <ActionList />
    </BuilderDnd>,
  );
}
