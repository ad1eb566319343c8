// Pictures for the icon names the catalog uses. Only these are imported, so the page does
// not carry the whole icon set.
import type { LucideIcon, LucideProps } from "lucide-react";
import {
  ArrowDownToLine,
  CircleHelp,
  Clock,
  Code,
  Columns2,
  Copy,
  FileSpreadsheet,
  Funnel,
  Keyboard,
  Merge,
  MessageSquare,
  MousePointer2,
  Repeat,
  Save,
  Type,
} from "lucide-react";
import type { Action } from "./catalog";
import { getOperation } from "./catalog";

const catalogIcons: Record<string, LucideIcon> = {
  MousePointer2,
  Keyboard,
  Type,
  Clock,
  Repeat,
  MessageSquare,
  Code,
  FileSpreadsheet,
  Save,
  Merge,
  ArrowDownToLine,
  Filter: Funnel,
  Columns: Columns2,
  Copy,
};

/** The picture for a catalog icon name; a question mark in a circle for any other name. */
export function iconComponent(name: string | undefined): LucideIcon {
  return (
    (name !== undefined && Object.hasOwn(catalogIcons, name) && catalogIcons[name]) || CircleHelp
  );
}

/** The picture for a catalog icon name, drawn with `props`. */
export function catalogIcon(name: string | undefined, props: LucideProps) {
  const Icon = iconComponent(name);
  return <Icon {...props} />;
}

/** The action's picture as the cards show it: white, 20 px, stroke 2.5. */
export function actionIcon(action: Action, className?: string) {
  // A nested list may hold a malformed entry, even one that is not an object.
  return catalogIcon(getOperation(action?.type)?.icon, {
    color: "white",
    size: 20,
    strokeWidth: 2.5,
    className,
    "aria-hidden": "true",
  });
}
