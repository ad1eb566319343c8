import type { Dispatch } from "react";
import { useMemo, useRef, useState } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Search } from "lucide-react";
import type { Table } from "./dataFrames";
import type { PanelEvent } from "./panelState";
import { menuFooterText } from "./previewText";
import { columnValues, narrowingSearch } from "./tableFilter";

const ROW_HEIGHT = 24;
const LIST_HEIGHT = 240;
const MENU_WIDTH = 256;

const SMALL_BUTTON =
  "flex-1 rounded bg-zinc-700 px-2 py-1 text-[10px] text-zinc-200 hover:bg-zinc-600";

/**
 * A column's filter menu: a search field, Select All and Clear, the column's distinct values
 * with a check box each, and the counts. A column can hold hundreds of thousands of distinct
 * texts, so only the rows in view are drawn.
 */
export function FilterMenu({
  table,
  column,
  chosen,
  search,
  dispatch,
}: {
  table: Table;
  column: number;
  chosen: readonly string[];
  search: string;
  dispatch: Dispatch<PanelEvent>;
}) {
  const values = columnValues(table, column);
  const [find] = useState(narrowingSearch);
  const matches = useMemo(() => find(values, search), [find, values, search]);
  const chosenSet = useMemo(() => new Set(chosen), [chosen]);
  const listRef = useRef<HTMLDivElement>(null);
  const listHeight = Math.min(LIST_HEIGHT, matches.length * ROW_HEIGHT);
  const virtualizer = useVirtualizer({
    count: matches.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 6,
    // Every row has the same height and the list at most a known one, so nothing needs
    // measuring; a shorter list just has fewer rows to draw.
    observeElementRect: (_, report) => {
      report({ width: MENU_WIDTH, height: LIST_HEIGHT });
      return undefined;
    },
  });

  return (
    <div
      data-testid="filter-menu"
      className="absolute top-full left-0 z-30 mt-1 w-64 rounded border border-zinc-600 bg-zinc-800 font-normal shadow-lg"
    >
      <div className="relative border-b border-zinc-700 p-2">
        <Search
          size={12}
          className="pointer-events-none absolute top-1/2 left-4 -translate-y-1/2 text-zinc-500"
          aria-hidden="true"
        />
        <input
          type="text"
          placeholder="Search..."
          aria-label="Search values"
          autoFocus
          value={search}
          onChange={(event) => dispatch({ kind: "search", column, text: event.target.value })}
          className="w-full rounded border border-zinc-700 bg-zinc-900 py-1 pr-2 pl-6 text-[10px] text-zinc-300 outline-none"
        />
      </div>
      <div className="flex gap-1 border-b border-zinc-700 p-2">
        <button
          type="button"
          className={SMALL_BUTTON}
          onClick={() =>
            dispatch({ kind: "chooseAll", column, values: matches.map((at) => values.values[at]!) })
          }
        >
          Select All
        </button>
        <button
          type="button"
          className={SMALL_BUTTON}
          onClick={() => dispatch({ kind: "clearColumn", column })}
        >
          Clear
        </button>
      </div>
      {matches.length === 0 ? (
        <p className="py-3 text-center text-[10px] text-zinc-500">No values found</p>
      ) : (
        <div
          ref={listRef}
          className="overflow-y-auto"
          style={{ height: listHeight }}
          data-testid="filter-values"
        >
          <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
            {virtualizer.getVirtualItems().map((item) => {
              const value = values.values[matches[item.index]!]!;
              return (
                <label
                  key={value}
                  className="absolute top-0 left-0 flex w-full cursor-pointer items-center gap-2 px-2 hover:bg-zinc-700"
                  style={{ height: ROW_HEIGHT, transform: `translateY(${item.start}px)` }}
                >
                  <input
                    type="checkbox"
                    className="h-3 w-3 shrink-0"
                    checked={chosenSet.has(value)}
                    onChange={() => dispatch({ kind: "toggleValue", column, value })}
                  />
                  <span className="truncate text-[10px] text-zinc-200" title={value}>
                    {value}
                  </span>
                </label>
              );
            })}
          </div>
        </div>
      )}
      <div className="border-t border-zinc-700 p-2 text-[9px] text-zinc-500">
        {menuFooterText(chosen.length, values.values.length)}
      </div>
    </div>
  );
}
