// Fixture builders shared by the action list's tests.
import { render } from "@testing-library/react";
import type { Action } from "../catalog";
import { createAction } from "../catalog";
import { BuilderDnd } from "../frame/BuilderDnd";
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

/** The list as the Builder view shows it, inside its drag-and-drop area. */
export function renderList(list: Action[] = []) {
  loadActions(list);
  return render(
    <BuilderDnd>
      <ActionList />
    </BuilderDnd>,
  );
}
