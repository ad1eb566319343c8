// The page's shared button styles, declared once.
export type ButtonVariant = "primary" | "destructive" | "ghost";

const base =
  "inline-flex items-center justify-center rounded-md font-medium whitespace-nowrap " +
  "transition-colors disabled:pointer-events-none disabled:opacity-50";

const variants: Record<ButtonVariant, string> = {
  primary: "bg-blue-600 text-white hover:bg-blue-700",
  destructive: "bg-destructive text-foreground hover:bg-destructive/90",
  ghost: "hover:bg-zinc-800",
};

/** A small button: 32 px high with 12 px at each side. */
export function buttonClass(variant: ButtonVariant, extra = ""): string {
  return `${base} ${variants[variant]} h-8 px-3 ${extra}`.trim();
}
