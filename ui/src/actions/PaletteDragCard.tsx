import { getOperation } from "../catalog";
import { PALETTE_PREFIX, entryIcon } from "../shared/paletteGroups";

/** The floating card that follows the pointer while a palette entry is dragged. */
export function PaletteDragCard({ dragId }: { dragId: string | null }) {
  if (dragId === null || !dragId.startsWith(PALETTE_PREFIX)) return null;
  const operation = getOperation(dragId.slice(PALETTE_PREFIX.length));
  if (!operation) return null;
  return (
    <div
      className="flex w-48 cursor-grabbing items-center gap-2 rounded border border-blue-500 bg-zinc-800 px-2 py-1.5 shadow-lg"
      data-testid="palette-drag-overlay"
    >
      <span className={`flex shrink-0 items-center justify-center rounded p-1 ${operation.color}`}>
        {entryIcon(operation)}
      </span>
      <span className="truncate text-xs font-medium text-zinc-200">{operation.name}</span>
    </div>
  );
}
