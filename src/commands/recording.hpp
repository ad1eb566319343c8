#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "commands/window.hpp"

namespace velunda {

// Answers "Recording started" at once; the run goes on through context.spawn.
std::string start_recording(const CommandContext& context);
// Ends the run the last start_recording began; answers "Recording stopped".
std::string stop_recording();

// The recorder script: in the build layout beside the executable's folder
// (<exe folder>/../python/recorder.py), in the installed layout under the data folder
// (<exe folder>/../share/velunda/python/recorder.py), else at <current folder>/../python/
// recorder.py. The first of these that exists; when none does, the last, for the report.
std::filesystem::path find_recorder_script(const std::optional<std::filesystem::path>& exe_folder,
                                           const std::filesystem::path& current_folder);

}  // namespace velunda
