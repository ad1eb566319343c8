// The page's shared button styles, declared once.
export type ButtonVariant = "primary" | "destructive" | "ghost";

// A disabled button keeps a readable label (at least 3:1 against what is behind it) and turns
// grey rather than fading: a faded label on the dark surfaces could hardly be read.
const base =
  "inline-flex items-center justify-center rounded-md font-medium whitespace-nowrap " +
  "transition-colors disabled:pointer-events-none";

/** Each variant's colours, enabled and disabled. */
const variants: Record<ButtonVariant, string> = {
  primary: "bg-blue-600 text-white hover:bg-blue-700 disabled:bg-zinc-700 disabled:text-zinc-300",
  destructive:
    "bg-destructive text-foreground hover:bg-destructive/90 disabled:bg-zinc-700 disabled:text-zinc-300",
  ghost: "hover:bg-zinc-800 disabled:text-zinc-500",
};

/** A small button: 32 px high with 12 px at each side. */
export function buttonClass(variant: ButtonVariant, extra = ""): string {
  return `${base} ${variants[variant]} h-8 px-3 ${extra}`.trim();
}
