#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/window.hpp"

namespace velunda {

// Starts a recorder run through context.spawn and answers "Recording started" once the
// recorder listens (it says so, or reports an action), its run has ended (the error went
// as "recording-error"), or `listening_limit` has passed, whichever comes first.
std::string start_recording(const CommandContext& context,
                            std::chrono::milliseconds listening_limit = std::chrono::seconds(20));
// Ends the run the last start_recording began after the recorder has written what it
// still held; answers "Recording stopped".
std::string stop_recording();

// The recorder script: in the build layout beside the executable's folder
// (<exe folder>/../python/recorder.py), in the installed layout under the data folder
// (<exe folder>/../share/velunda/python/recorder.py), else at <current folder>/../python/
// recorder.py. The first of these that exists; when none does, the last, for the report.
std::filesystem::path find_recorder_script(const std::optional<std::filesystem::path>& exe_folder,
                                           const std::filesystem::path& current_folder);

}  // namespace velunda
