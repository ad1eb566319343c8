// The page's half of the shell bridge: window.velunda. Runs before any page script.
// Every message is one JSON text posted to the native handler "velunda", which answers
// with one JSON text: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
(() => {
  "use strict";
  if (window.velunda) return;
  const handler = window.webkit.messageHandlers.velunda;

  const post = (envelope) =>
    handler.postMessage(JSON.stringify(envelope)).then(
      (text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (failure) => {
        throw String(failure && failure.message ? failure.message : failure);
      },
    );

  const invoke = (name, args) => {
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (failure) {
      return Promise.reject(String(failure && failure.message ? failure.message : failure));
    }
    return post({ cmd: String(name), args: argsText });
  };

  const listeners = new Map(); // event name -> Set of handlers

  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    // A wrapper per call, so the same function listening twice is two subscriptions.
    const subscription = (payload) => handler(payload);
    listeners.get(name).add(subscription);
    return () => {
      const set = listeners.get(name);
      if (set) set.delete(subscription);
    };
  };

  const dispatch = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set || set.size === 0) return;
    const payload = JSON.parse(payloadText);
    for (const subscription of [...set]) {
      if (!set.has(subscription)) continue; // removed by an earlier handler
      try {
        subscription(payload);
      } catch (failure) {
        console.error(failure);
      }
    }
  };

  const dialogs = Object.freeze({
    open: (options) => post({ dialog: "open", options: options || {} }),
    save: (options) => post({ dialog: "save", options: options || {} }),
    message: (text) => {
      post({ dialog: "message", text: String(text) }).catch((failure) => console.error(failure));
    },
    ask: (text) => post({ dialog: "ask", text: String(text) }),
    askSaveChanges: (text) => post({ dialog: "save_changes", text: String(text) }),
    askChoice: (text, choices) =>
      post({ dialog: "choose", text: String(text), choices: Array.from(choices, String) }),
  });

  // What the window asks before it closes; the shell calls __velundaMayClose and closes the
  // window when it answers true. A guard that fails lets the window close.
  let closeGuard = null;
  const setCloseGuard = (guard) => {
    closeGuard = typeof guard === "function" ? guard : null;
  };
  const mayClose = async () => {
    if (!closeGuard) return true;
    try {
      return (await closeGuard()) === true;
    } catch (failure) {
      console.error(failure);
      return true;
    }
  };

  Object.defineProperty(window, "velunda", {
    value: Object.freeze({ invoke, listen, dialogs, setCloseGuard }),
    enumerable: true,
  });
  Object.defineProperty(window, "__velundaDispatch", { value: dispatch });
  Object.defineProperty(window, "__velundaMayClose", { value: mayClose });
})();
