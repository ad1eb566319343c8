import type { Operation } from "../catalog";
import { catalogIcon } from "../icons";

export interface PaletteGroup {
  category: string;
  label: string;
  operations: Operation[];
}

/** The palette's groups in their fixed order; other categories are not shown. */
export const GROUP_ORDER: readonly { category: string; label: string }[] = [
  { category: "input", label: "Input" },
  { category: "control", label: "Flow Control" },
  { category: "transform", label: "Transform" },
  { category: "output", label: "Output" },
  { category: "file", label: "File Operations" },
  { category: "documentation", label: "Documentation" },
  { category: "advanced", label: "Advanced" },
];

/** Groups operations by category in catalog order; an operation without one is advanced. */
export function paletteGroups(operations: readonly Operation[]): PaletteGroup[] {
  return GROUP_ORDER.map(({ category, label }) => ({
    category,
    label,
    operations: operations.filter((op) => (op.category ?? "advanced") === category),
  })).filter((group) => group.operations.length > 0);
}

export const PALETTE_PREFIX = "palette-";

export function paletteDragId(operationId: string): string {
  return PALETTE_PREFIX + operationId;
}

/** Drag data of a palette entry. */
export interface PaletteDragData {
  type: "palette-action";
  operationId: string;
}

/** The picture of a palette entry, also on the card that follows the pointer in its drag. */
export function entryIcon(operation: Operation) {
  return catalogIcon(operation.icon, {
    size: 14,
    strokeWidth: 2.5,
    color: "white",
    "aria-hidden": "true",
  });
}
