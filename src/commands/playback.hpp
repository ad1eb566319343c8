#pragma once
#include <string>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

Result<std::string> play_script(const AutomationScript& script);
Result<std::string> play_actions(const std::vector<Action>& actions);

}  // namespace velunda
