/*
 * Saves and loads scripts as text and turns them into Python programs, leaving the file access,
 * parsing and generation to helpers. No state is kept between calls, and failures come back with
 * the failed step put before the reason.
 */
#include "commands/script_files.hpp"

#include <filesystem>

#include "commands/file_io.hpp"
#include "commands/user_folders.hpp"
#include "models/codegen.hpp"
#include "models/values.hpp"

namespace velunda {

Result<std::string> save_script(const AutomationScript& script, const std::optional<std::string>& path) {
  // Serialising a document that was read by the reader's rules cannot fail.
  std::string text = script_to_text(script);
  // Only an absent path is refused here; an empty string goes on to the writer.
  if (!path) return error("No path provided");
  if (auto written = write_file_atomically(*path, text); !written)
    return error("Failed to write file: " + written.error());
  return *path;
}

Result<AutomationScript> load_script(const std::string& path) {
  auto text = read_file(path);
  if (!text) return error("Failed to read file: " + text.error());
  auto script = script_from_text(*text);
  if (!script) return error("Failed to parse script: " + script.error());
  // Text that parses can still hold action values that fail this check, so a script is returned
  // only after both.
  if (auto checked = check_action_values(script->actions); !checked)
    return error("Failed to parse script: " + checked.error());
  return std::move(*script);
}

Result<std::string> export_python(const AutomationScript& script, const std::string& path) {
  if (auto written = write_file_atomically(path, generate_program(script)); !written)
    return error("Failed to write Python file: " + written.error());
  return path;
}

std::string generate_python_code(const AutomationScript& script) { return generate_program(script); }

void ensure_default_scripts_folder() noexcept {
  try {
    std::error_code ignored;
    // The error code takes file system failures; the catch is for other exceptions, which would
    // end the process in a noexcept function.
    std::filesystem::create_directories(default_scripts_folder(), ignored);
  } catch (...) {
    // Start-up goes on without the folder.
  }
}

}  // namespace velunda
