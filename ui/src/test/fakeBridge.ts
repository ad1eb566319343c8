// A stand-in for the desktop shell's bridge that records every call and lets a test decide
// each answer.
import { vi } from "vitest";
import type { ShellBridge } from "../bridge";

type Handler = (payload: unknown) => void;

export interface FakeBridge extends ShellBridge {
  invoke: ReturnType<typeof vi.fn<ShellBridge["invoke"]>>;
  messages: string[];
  /** Sends an event to every current listener. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** The guard the page set for closing the window, or null. */
  closeGuard: (() => Promise<boolean>) | null;
}

export function installFakeBridge(
  answer: (name: string, args: Record<string, unknown>) => unknown = () => null,
): FakeBridge {
  const listeners = new Map<string, Set<Handler>>();
  const messages: string[] = [];
  const bridge: FakeBridge = {
    invoke: vi.fn<ShellBridge["invoke"]>(async (name, args) =>
      answer(name, args as Record<string, unknown>),
    ),
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set<Handler>();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    dialogs: {
      open: vi.fn(async () => null),
      save: vi.fn(async () => null),
      message: (text) => {
        messages.push(text);
      },
      ask: vi.fn(async () => false),
      askSaveChanges: vi.fn(async () => "cancel" as const),
      askChoice: vi.fn(async (): Promise<number | null> => null),
    },
    closeGuard: null,
    setCloseGuard(guard) {
      bridge.closeGuard = guard;
    },
    messages,
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  window.velunda = bridge;
  return bridge;
}

/** A promise with its settle functions, to hold a command open while a test looks. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
