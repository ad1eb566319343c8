// The modal editor of one top-level action. It works on a copy of the action; the document
// changes only when Save Changes is pressed.
import { useCallback, useState } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { FocusScope } from "@radix-ui/react-focus-scope";
import { X } from "lucide-react";
import type { Action, JsonValue, OperationField } from "../catalog";
import { getOperation } from "../catalog";
import { backendClient, errorText, openFileDialog, saveFileDialog } from "../client";
import { showError } from "../shared/feedback";
import { useFrameStore } from "../store/frameStore";
import type { EditTarget } from "../store/operations";
import { locateTarget } from "../store/operations";
import { useScriptStore } from "../store/scriptStore";
import { usePick, withPickedPoint } from "../shared/pick";
import {
  CSV_FAILURE_MESSAGE,
  EXCEL_FAILURE_MESSAGE,
  NO_SOURCE_MESSAGE,
  detectColumns,
  detectionSource,
  isExcelSource,
} from "../shared/detection";
import { fileDialogFor } from "../shared/fields";
import { withCapture } from "../shared/targetPicture";
import { FieldEditor } from "./FieldEditor";
import { NestedSection } from "./NestedSection";
import { GHOST_BUTTON, PRIMARY_BUTTON } from "./styles";

/** Save Changes on a step the document no longer holds: the edit is not put anywhere. */
export const STEP_GONE_MESSAGE =
  "The step being edited is no longer in the script, so the changes were not saved.";

function closeEditor(): void {
  useFrameStore.getState().setEditing(null);
}

/** Where the edited action stands now, or where it stood when it has been deleted since. */
function editedIndex(target: EditTarget): number {
  const at = locateTarget(useScriptStore.getState().script.actions, target);
  return at >= 0 ? at : target.index;
}

function UnknownOperation() {
  return (
    <>
      <Dialog.Title className="text-xl font-semibold text-zinc-100">Unknown Operation</Dialog.Title>
      <div className="mt-4">
        <button type="button" className={PRIMARY_BUTTON} onClick={closeEditor}>
          Close
        </button>
      </div>
    </>
  );
}

/** The dialog's content for one opening: its state starts afresh every time. */
function ActionEditor({ target }: { target: EditTarget }) {
  const [working, setWorking] = useState<Action>(target.action);
  const [detected, setDetected] = useState<readonly string[]>([]);
  const [recapturing, setRecapturing] = useState(false);
  const [detecting, setDetecting] = useState(false);
  const { picking, pick } = usePick();
  const operation = getOperation(target.action.type);

  // Every change builds on the working copy as it is when the change lands, so answers that
  // arrive late (a pick, a file dialog) never undo what was typed meanwhile.
  const setField = useCallback(
    (name: string, value: JsonValue) => setWorking((old) => ({ ...old, [name]: value })),
    [],
  );

  if (!operation) return <UnknownOperation />;

  const recapture = async () => {
    setRecapturing(true);
    try {
      const x = Number(working.x);
      const y = Number(working.y);
      if (!Number.isInteger(x) || !Number.isInteger(y))
        throw new Error("the position is not whole numbers");
      const capture = await backendClient.captureTarget(x, y);
      setWorking((old) => withCapture(old, capture));
    } catch (error) {
      console.error("Failed to capture the target:", error);
      showError("Failed to capture the target: " + errorText(error));
    } finally {
      setRecapturing(false);
    }
  };

  const detect = async () => {
    const actions = useScriptStore.getState().script.actions;
    const source = detectionSource(actions, editedIndex(target), working);
    if (source === null) {
      showError(NO_SOURCE_MESSAGE);
      return;
    }
    setDetecting(true);
    try {
      setDetected(await detectColumns(source));
    } catch (error) {
      console.error("Failed to detect columns:", error);
      showError(isExcelSource(source) ? EXCEL_FAILURE_MESSAGE : CSV_FAILURE_MESSAGE);
    } finally {
      setDetecting(false);
    }
  };

  const browse = async (field: OperationField) => {
    const { kind, filters } = fileDialogFor(working.type, field);
    try {
      const path = kind === "save" ? await saveFileDialog(filters) : await openFileDialog(filters);
      if (path !== null) setField(field.name, path);
    } catch (error) {
      console.error("Failed to open file dialog:", error);
    }
  };

  const save = () => {
    const store = useScriptStore.getState();
    closeEditor();
    if (locateTarget(store.script.actions, target) < 0) showError(STEP_GONE_MESSAGE);
    else store.replaceEditedAction(target, working);
  };

  return (
    <>
      <div className="flex shrink-0 items-center justify-between gap-4">
        <Dialog.Title className="text-xl font-semibold text-zinc-100">
          Edit {operation.name} Action
        </Dialog.Title>
        <Dialog.Close asChild>
          <button
            type="button"
            aria-label="Close"
            className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-zinc-400 hover:bg-zinc-800"
          >
            <X size={16} aria-hidden="true" />
          </button>
        </Dialog.Close>
      </div>
      {/* Only the fields scroll when the dialog is taller than the window. */}
      <div
        className="-mx-1 mt-6 flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-1 pb-1"
        data-testid="editor-fields"
      >
        {operation.fields.map((field) => (
          <FieldEditor
            key={field.name}
            field={field}
            action={working}
            setField={setField}
            picking={picking}
            onPick={() =>
              pick((x, y, capture) => setWorking((old) => withPickedPoint(old, x, y, capture)))
            }
            recapturing={recapturing}
            onRecapture={() => void recapture()}
            detected={detected}
            detecting={detecting}
            onDetect={() => void detect()}
            onBrowse={(f) => void browse(f)}
          />
        ))}
        {operation.hasNestedActions === true && (
          <NestedSection action={working} update={setWorking} />
        )}
      </div>
      <div className="mt-6 flex shrink-0 justify-end gap-2">
        <Dialog.Close asChild>
          <button type="button" className={GHOST_BUTTON}>
            Cancel
          </button>
        </Dialog.Close>
        <button type="button" className={PRIMARY_BUTTON} onClick={save}>
          Save Changes
        </button>
      </div>
    </>
  );
}

/** Focus starts in the first field; without fields, where the dialog would put it. */
function focusFirstField(event: Event): void {
  const scope = event.currentTarget;
  const first = scope instanceof Element ? scope.querySelector("[data-field-input]") : null;
  if (first instanceof HTMLElement) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * The dialog, shown while the frame names an action to edit. Neither Escape nor a click beside
 * it closes it: only Save Changes, Cancel and the cross do, so no edit is dropped by accident.
 *
 * The dialog primitive runs in its non-modal form, with the dim layer and the focus trap added
 * here. Its modal form hides the rest of the page by setting aria-hidden on the page's root and
 * pointer-events on the body, and with a long script behind the dialog each of those restyles
 * every card, on opening and again on closing (close to a second each for 1,000 steps). The dim
 * layer covers the whole window, so the page behind takes no pointer either way, and the
 * trapped focus scope keeps the keyboard inside.
 */
export function EditorDialog() {
  const editing = useFrameStore((store) => store.editing);
  // Each opening gets fresh content, also when one target follows another without a close.
  const [shown, setShown] = useState(editing);
  const [opening, setOpening] = useState(0);
  if (editing !== shown) {
    setShown(editing);
    setOpening(opening + 1);
  }
  return (
    <Dialog.Root
      modal={false}
      open={editing !== null}
      onOpenChange={(open) => {
        if (!open) closeEditor();
      }}
    >
      <Dialog.Portal>
        <div
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
          data-testid="editor-overlay"
        >
          {/* The trap goes around the dialog's own focus scope: the scope mounted last is the
              active one, and the dialog's own one does not trap in this form. */}
          <FocusScope trapped loop asChild>
            <Dialog.Content
              aria-describedby={undefined}
              aria-modal="true"
              data-testid="editor-dialog"
              className="flex max-h-full w-full max-w-lg flex-col rounded-lg border border-zinc-800 bg-zinc-900 p-6 shadow-lg"
              onOpenAutoFocus={focusFirstField}
              onEscapeKeyDown={(event) => event.preventDefault()}
              onInteractOutside={(event) => event.preventDefault()}
            >
              {editing !== null && <ActionEditor key={opening} target={editing} />}
            </Dialog.Content>
          </FocusScope>
        </div>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
