// Class names of the editor dialog, declared once.

const FIELD_BOX =
  "w-full min-w-0 rounded-md border border-zinc-700 bg-zinc-800 px-3 py-2 text-zinc-200 " +
  "placeholder:text-zinc-500 focus:border-blue-500 focus:outline-none";

/** Inputs of the dialog's own fields, in the page's base text size. */
export const FIELD_INPUT = `${FIELD_BOX} text-base`;

/** The code field: monospace, a size smaller. */
export const CODE_INPUT = `${FIELD_BOX} resize-y font-mono text-sm`;

export const FIELD_LABEL = "text-sm font-medium text-zinc-300";

/** Pick, Detect and Browse beside an input. */
export const SIDE_BUTTON =
  "flex shrink-0 items-center gap-1.5 rounded-md px-3 py-2 text-sm transition-colors " +
  "focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500";

/** Inputs of a nested action's inline editor, a size smaller. */
export const NESTED_INPUT =
  "w-full min-w-0 rounded border border-zinc-700 bg-zinc-800 px-2 py-1.5 text-sm text-zinc-200 " +
  "placeholder:text-zinc-500 focus:border-blue-500 focus:outline-none";

export const NESTED_LABEL = "text-xs font-medium text-zinc-300";

const DIALOG_BUTTON =
  "inline-flex h-10 items-center justify-center rounded-md px-4 text-sm font-medium " +
  "whitespace-nowrap transition-colors focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500";

export const PRIMARY_BUTTON = `${DIALOG_BUTTON} bg-blue-600 text-white hover:bg-blue-700`;
export const GHOST_BUTTON = `${DIALOG_BUTTON} text-zinc-300 hover:bg-zinc-800`;
