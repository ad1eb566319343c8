import type { Dispatch } from "react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Search } from "lucide-react";
import type { Table } from "../shared/dataFrames";
import type { PanelEvent } from "./panelState";
import { menuFooterText } from "./previewText";
import { rowWindow } from "./rowWindow";
import type { ColumnValues } from "./columnValues";
import { hurryColumnValues, narrowingSearch, readyColumnValues } from "./columnValues";

const ROW_HEIGHT = 24;
const LIST_HEIGHT = 240;
/** Rows drawn beyond each edge of the visible ones, so a quick scroll shows no gap. */
const OVERSCAN = 6;

const SMALL_BUTTON =
  "flex-1 rounded bg-zinc-700 px-2 py-1 text-[10px] text-zinc-200 hover:bg-zinc-600 disabled:opacity-50";

const NO_MATCHES = new Int32Array(0);

/**
 * The column's distinct values, or null while they are still being worked out (a large
 * table just loaded): the menu opens at once and shows them when they are done.
 */
function useColumnValues(table: Table, column: number): ColumnValues | null {
  const [, setDone] = useState(0);
  const values = readyColumnValues(table, column);
  useEffect(
    () =>
      values === null
        ? hurryColumnValues(table, column, () => setDone((count) => count + 1))
        : undefined,
    [table, column, values],
  );
  return values;
}

/**
 * A column's filter menu: a search field, Select All and Clear, the column's distinct values
 * with a check box each, and the counts. A column can hold hundreds of thousands of distinct
 * texts, so only the rows in view are drawn. Every row has the same height, so which rows
 * are in view follows from the scroll position alone: drawing costs the same for ten values
 * as for 200,000, also on each key typed into the search field.
 */
export function FilterMenu({
  table,
  column,
  chosen,
  search,
  dispatch,
  at,
}: {
  table: Table;
  column: number;
  chosen: readonly string[];
  search: string;
  dispatch: Dispatch<PanelEvent>;
  /** Where its top left corner goes, in the table view's coordinates. */
  at: { left: number; top: number };
}) {
  const values = useColumnValues(table, column);
  const [find] = useState(narrowingSearch);
  const matches = useMemo(
    () => (values === null ? NO_MATCHES : find(values, search)),
    [find, values, search],
  );
  const chosenSet = useMemo(() => new Set(chosen), [chosen]);
  const [scrollTop, setScrollTop] = useState(0);
  const listHeight = Math.min(LIST_HEIGHT, matches.length * ROW_HEIGHT);
  const { first, end } = rowWindow(scrollTop, matches.length, ROW_HEIGHT, listHeight, OVERSCAN);
  const shown = [];
  for (let position = first; position < end; position++) shown.push(position);

  // Like any menu it goes away with Escape or a press elsewhere. A press on a column's menu
  // button is left to that button, which closes this menu or opens its own.
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const close = (event: Event) => {
      if (event instanceof KeyboardEvent) {
        if (event.key === "Escape") dispatch({ kind: "closeMenu" });
        return;
      }
      const target = event.target as Element | null;
      if (root.current?.contains(target) || target?.closest?.("[data-filter-toggle]")) return;
      dispatch({ kind: "closeMenu" });
    };
    window.addEventListener("pointerdown", close, true);
    window.addEventListener("keydown", close, true);
    return () => {
      window.removeEventListener("pointerdown", close, true);
      window.removeEventListener("keydown", close, true);
    };
  }, [dispatch]);

  return (
    <div
      ref={root}
      data-testid="filter-menu"
      className="absolute z-30 mt-1 w-64 rounded border border-zinc-600 bg-zinc-800 text-left text-xs font-normal shadow-lg"
      style={at}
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
          disabled={values === null}
          onClick={() =>
            values !== null &&
            dispatch({
              kind: "chooseAll",
              column,
              values: Array.from(matches, (at) => values.values[at]!),
            })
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
      {values === null ? (
        <p className="py-3 text-center text-[10px] text-zinc-500">Loading values...</p>
      ) : matches.length === 0 ? (
        <p className="py-3 text-center text-[10px] text-zinc-500">No values found</p>
      ) : (
        <div
          className="overflow-y-auto"
          style={{ height: listHeight }}
          data-testid="filter-values"
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
        >
          <div className="relative w-full" style={{ height: matches.length * ROW_HEIGHT }}>
            {shown.map((position) => {
              const value = values.values[matches[position]!]!;
              return (
                <label
                  key={value}
                  className="absolute top-0 left-0 flex w-full cursor-pointer items-center gap-2 px-2 hover:bg-zinc-700"
                  style={{
                    height: ROW_HEIGHT,
                    transform: `translateY(${position * ROW_HEIGHT}px)`,
                  }}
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
      {values !== null && (
        <div className="border-t border-zinc-700 p-2 text-[9px] text-zinc-500">
          {menuFooterText(chosen.length, values.values.length)}
        </div>
      )}
    </div>
  );
}
