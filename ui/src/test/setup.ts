import "@testing-library/jest-dom/vitest";
import { afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { useFrameStore } from "../store/frameStore";
import { useFeedbackStore } from "../shared/feedback";
import { IDLE, useProgressStore } from "../shared/progress";
import { clearHistory } from "../store/history";
import { resetPanel } from "../preview/panelStore";
import {
  initialEditorState,
  usePlayingStore,
  useRecordingStore,
  useScriptStore,
} from "../store/scriptStore";

afterEach(() => {
  cleanup();
  delete window.velunda;
  useScriptStore.setState(initialEditorState());
  clearHistory();
  resetPanel();
  useRecordingStore.setState({ isRecording: false });
  usePlayingStore.setState({ isPlaying: false });
  useProgressStore.setState(IDLE);
  useFeedbackStore.setState({ notices: [], errors: [] });
  useFrameStore.setState({
    view: "builder",
    previewCollapsed: false,
    editing: null,
    draggedId: null,
  });
});
