import type { Dispatch } from "react";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ChevronDown, Plus, X } from "lucide-react";
import type { Table } from "../shared/dataFrames";
import { FilterMenu } from "./FilterMenu";
import type { PanelEvent, PanelState } from "./panelState";
import { ROW_LIMIT, choiceBoxText, copiedText, showingText } from "./previewText";
import type { ShownTable } from "./tableFilter";
import { firstShownRows } from "./tableFilter";

const COLUMN_WIDTH = 150;
const MENU_WIDTH = 256;
const NO_VALUES: readonly string[] = [];

const HEADER_CELL =
  "sticky top-0 z-10 border-b-2 border-blue-500/30 bg-zinc-800/95 px-3 py-2 text-left " +
  "font-semibold whitespace-nowrap text-zinc-200 backdrop-blur-sm";

const HeaderCell = memo(function HeaderCell({
  name,
  column,
  chosen,
  menuOpen,
  dispatch,
  onAddStep,
}: {
  name: string | undefined;
  column: number;
  chosen: readonly string[];
  menuOpen: boolean;
  dispatch: Dispatch<PanelEvent>;
  onAddStep: (column: number) => void;
}) {
  return (
    <th className={HEADER_CELL}>
      <div className="flex flex-col gap-1">
        <span>{name}</span>
        <div className="flex items-center gap-1">
          <span
            className="max-w-24 truncate rounded border border-zinc-700 bg-zinc-900 px-1.5 py-0.5 text-[10px] font-normal text-zinc-300"
            data-testid="choice-box"
          >
            {choiceBoxText(chosen.length)}
          </span>
          <button
            type="button"
            title="Filter options"
            data-filter-toggle
            aria-expanded={menuOpen}
            className="rounded bg-zinc-700 p-0.5 hover:bg-zinc-600"
            onClick={() => dispatch({ kind: "toggleMenu", column })}
          >
            <ChevronDown size={12} className="text-zinc-300" aria-hidden="true" />
          </button>
          {chosen.length > 0 && (
            <>
              <button
                type="button"
                title="Add as automation step"
                className="rounded bg-blue-600 p-0.5 hover:bg-blue-700"
                onClick={() => onAddStep(column)}
              >
                <Plus size={12} className="text-white" aria-hidden="true" />
              </button>
              <button
                type="button"
                title="Clear filters"
                className="rounded bg-zinc-700 p-0.5 hover:bg-zinc-600"
                onClick={() => dispatch({ kind: "clearColumn", column })}
              >
                <X size={12} className="text-zinc-300" aria-hidden="true" />
              </button>
            </>
          )}
        </div>
      </div>
    </th>
  );
});

const CELL = "px-3 py-2 whitespace-nowrap cursor-pointer";

const PreviewRow = memo(function PreviewRow({
  position,
  cells,
  selectedColumn,
  editingColumn,
  editText,
  dispatch,
}: {
  position: number;
  cells: readonly string[];
  selectedColumn: number | null;
  editingColumn: number | null;
  editText: string;
  dispatch: Dispatch<PanelEvent>;
}) {
  return (
    <tr className="border-b border-zinc-800/50 hover:bg-blue-500/5">
      <td className="px-3 py-2 font-medium whitespace-nowrap text-zinc-500">{position}</td>
      {cells.map((text, column) => {
        const cell = { row: position, column };
        if (column === editingColumn) {
          return (
            <td
              key={column}
              className={`${CELL} bg-green-500/20 text-green-100 ring-2 ring-green-500/50 ring-inset`}
              title="Press Enter to save, Esc to cancel"
            >
              <input
                autoFocus
                aria-label="Cell text"
                className="w-full rounded border border-green-500 bg-zinc-900 px-1 py-0.5 text-zinc-200 outline-none"
                value={editText}
                onChange={(event) => dispatch({ kind: "editText", text: event.target.value })}
                onKeyDown={(event) => {
                  if (event.key === "Enter") dispatch({ kind: "saveEdit" });
                  else if (event.key === "Escape") dispatch({ kind: "cancelEdit" });
                }}
                onBlur={() => dispatch({ kind: "saveEdit" })}
              />
            </td>
          );
        }
        const look =
          column === selectedColumn
            ? "bg-blue-500/20 text-blue-100 ring-2 ring-blue-500/50 ring-inset"
            : "text-zinc-300 hover:bg-zinc-700/50";
        return (
          <td
            key={column}
            className={`${CELL} ${look}`}
            title="Click to select, double-click to edit"
            data-selected={column === selectedColumn || undefined}
            onClick={() => dispatch({ kind: "select", cell })}
            onDoubleClick={() => dispatch({ kind: "startEdit", cell, text })}
          >
            {text === "" ? <span className="text-zinc-600 italic">null</span> : text}
          </td>
        );
      })}
    </tr>
  );
});

function Footer({
  shown,
  loadedCount,
  filtered,
  copied,
  columns,
  dispatch,
}: {
  shown: ShownTable;
  loadedCount: number;
  filtered: boolean;
  copied: string;
  columns: number;
  dispatch: Dispatch<PanelEvent>;
}) {
  return (
    <div className="flex items-center justify-between gap-2 border-t border-zinc-800 bg-zinc-900/50 px-3 py-2 text-[10px] text-zinc-500">
      <div className="flex items-center gap-2" data-testid="preview-showing">
        <span>{showingText(shown.count, loadedCount, filtered)}</span>
        {filtered && (
          <button
            type="button"
            className="rounded bg-zinc-700 px-1.5 py-0.5 text-[9px] text-zinc-300 hover:bg-zinc-600"
            onClick={() => dispatch({ kind: "clearAll" })}
          >
            Clear Filters
          </button>
        )}
      </div>
      {copied !== "" ? (
        <span className="animate-pulse truncate font-medium text-green-400">
          {copiedText(copied)}
        </span>
      ) : (
        <span className="whitespace-nowrap">{columns} columns</span>
      )}
    </div>
  );
}

/**
 * The loaded table: a vertically scrolling area whose header row stays on top, the first
 * rows of the shown table, a sideways scroll strip under it that moves with the table, and
 * the footer.
 */
export function TableView({
  state,
  table,
  shown,
  dispatch,
  onAddStep,
}: {
  state: PanelState;
  table: Table;
  shown: ShownTable;
  dispatch: Dispatch<PanelEvent>;
  onAddStep: (column: number) => void;
}) {
  const header = table[0] ?? NO_VALUES;
  const rows = useMemo(() => firstShownRows(table, shown, ROW_LIMIT), [table, shown]);
  const areaRef = useRef<HTMLDivElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);
  const stripContentRef = useRef<HTMLDivElement>(null);
  const { selected, editing, openMenu } = state;
  const [anchor, setAnchor] = useState<{ left: number; top: number } | null>(null);

  // The strip spans the columns at 150 px each, or the table itself when its texts make it
  // wider, so that every part of the table can be reached from the strip.
  useLayoutEffect(() => {
    const area = areaRef.current;
    const content = stripContentRef.current;
    if (!area || !content) return;
    content.style.width = `${Math.max(header.length * COLUMN_WIDTH, area.scrollWidth)}px`;
  }, [rows, header.length]);

  // The open menu hangs under its header cell, from the cell's left edge (kept inside the
  // panel). It is drawn outside the table, so typing in its search field never makes the
  // table lay out its rows again; it follows the cell when the table scrolls sideways.
  const placeMenu = useCallback(() => {
    const area = areaRef.current;
    const cell = openMenu === null ? undefined : area?.querySelectorAll("thead th")[openMenu + 1];
    if (!area || !cell) {
      setAnchor(null);
      return;
    }
    const view = area.getBoundingClientRect();
    const at = cell.getBoundingClientRect();
    const left = Math.max(0, Math.min(at.left - view.left, view.width - MENU_WIDTH));
    setAnchor({ left, top: at.bottom - view.top });
  }, [openMenu]);
  useLayoutEffect(placeMenu, [placeMenu]);

  const follow = (from: HTMLDivElement | null, to: HTMLDivElement | null) => {
    if (from && to && to.scrollLeft !== from.scrollLeft) to.scrollLeft = from.scrollLeft;
  };

  return (
    <div className="relative flex min-h-0 flex-1 flex-col">
      <div
        ref={areaRef}
        data-testid="preview-table-area"
        className="min-h-0 flex-1 overflow-auto [&::-webkit-scrollbar:horizontal]:h-0"
        onScroll={() => {
          follow(areaRef.current, stripRef.current);
          if (openMenu !== null) placeMenu();
        }}
      >
        <table className="w-full border-collapse text-xs" data-testid="preview-table">
          <thead>
            <tr>
              <th className={HEADER_CELL}>#</th>
              {header.map((name, column) => (
                <HeaderCell
                  key={column}
                  name={name}
                  column={column}
                  chosen={state.choices.get(column) ?? NO_VALUES}
                  menuOpen={openMenu === column}
                  dispatch={dispatch}
                  onAddStep={onAddStep}
                />
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map(({ position, cells }) => (
              <PreviewRow
                key={position}
                position={position}
                cells={cells}
                selectedColumn={selected?.row === position ? selected.column : null}
                editingColumn={editing?.row === position ? editing.column : null}
                editText={editing?.row === position ? state.editText : ""}
                dispatch={dispatch}
              />
            ))}
          </tbody>
        </table>
      </div>
      <div
        ref={stripRef}
        data-testid="preview-scroll-strip"
        className="shrink-0 overflow-x-auto overflow-y-hidden"
        onScroll={() => follow(stripRef.current, areaRef.current)}
      >
        <div ref={stripContentRef} className="h-px" />
      </div>
      {openMenu !== null && anchor !== null && (
        <FilterMenu
          key={openMenu}
          table={table}
          column={openMenu}
          chosen={state.choices.get(openMenu) ?? NO_VALUES}
          search={state.searches.get(openMenu) ?? ""}
          dispatch={dispatch}
          at={anchor}
        />
      )}
      <Footer
        shown={shown}
        loadedCount={Math.max(table.length - 1, 0)}
        filtered={state.choices.size > 0}
        copied={state.copied}
        columns={header.length}
        dispatch={dispatch}
      />
    </div>
  );
}
