#pragma once
// Actions to Python: one action's text, and the whole program that playback runs
// and export writes. Neither fails on user data.
#include <string>
#include <string_view>

#include "models/script.hpp"

namespace velunda {

// One action's Python text at nesting depth zero, loops with their nested actions. `step`
// is its number in the messages of the program ("3", nested steps "3.1"); empty for none.
std::string generate_action_code(const Action& action, std::string_view step = {});

// `text` with every sequence that is not UTF-8 replaced by U+FFFD, as Python can read it.
std::string python_source_text(std::string text);

// The complete program: header, imports, main() with every action, the entry guard.
std::string generate_program(const AutomationScript& script);

// The program playback runs: the same, plus a report of each top-level step's
// index, as the step starts, written as a decimal line to the descriptor whose
// number the environment variable below holds (nothing when it is absent).
std::string generate_playback_program(const AutomationScript& script);
inline constexpr char step_report_fd_variable[] = "VELUNDA_STEP_FD";

}  // namespace velunda
