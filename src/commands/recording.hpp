#pragma once
#include <string>

#include "commands/window.hpp"

namespace velunda {

// Answers "Recording started" at once; the run goes on through context.spawn.
std::string start_recording(const CommandContext& context);
// Ends the run the last start_recording began; answers "Recording stopped".
std::string stop_recording();

}  // namespace velunda
