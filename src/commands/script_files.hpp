#pragma once
// save_script, load_script, export_python, generate_python_code, and the default scripts folder.
#include <optional>
#include <string>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

Result<std::string> save_script(const AutomationScript& script, const std::optional<std::string>& path);
Result<AutomationScript> load_script(const std::string& path);
Result<std::string> export_python(const AutomationScript& script, const std::string& path);
std::string generate_python_code(const AutomationScript& script);

// ~/Documents/Velunda/Scripts, made at start-up; failures are ignored.
void ensure_default_scripts_folder() noexcept;

}  // namespace velunda
