#pragma once
// Actions to Python: one action's text, and the whole program that playback runs
// and export writes. Neither fails on user data.
#include <string>

#include "models/script.hpp"

namespace velunda {

// One action's Python text at nesting depth zero, loops with their nested actions.
std::string generate_action_code(const Action& action);

// The complete program: header, imports, main() with every action, the entry guard.
std::string generate_program(const AutomationScript& script);

}  // namespace velunda
