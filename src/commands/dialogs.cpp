// The package dialogs: each command runs a four-line inline script that calls the
// package's dialog and prints the chosen path (an empty line when nothing was chosen).
#include "commands/dialogs.hpp"

#include <vector>

#include "commands/python_runner.hpp"
#include "models/text.hpp"

namespace velunda {

namespace {

// `call_arguments` goes into the Python source as it stands, so callers must pass text values
// through python_string_literal first; a bare quote or line break would change the program. An
// empty string gives a call without arguments, as in `result = select_folder()`.
std::string dialog_script(std::string_view function, const std::string& call_arguments) {
  std::string script = "\n";
  script += "from pevrin_windows import " + std::string(function) + "\n";
  script += "result = " + std::string(function) + "(" + call_arguments + ")\n";
  // Without the fallback, a None result would print as the text "None" and be taken for a path.
  script += "print(result if result else '')\n";
  return script;
}

// Runs the script inline and reads the printed path; `failure_prefix` introduces
// Python's error text when the dialog call fails.
Result<std::string> run_dialog(const std::string& script, std::string_view failure_prefix) {
  // The run has no entry among the running previews, so stop_previews() does not end an open
  // dialog.
  auto output = run_python({"-c", script});
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error(std::string(failure_prefix) + failure_text(*output));
  // Trimming drops the line end that print adds. A dialog closed without a choice therefore
  // succeeds with an empty string, which callers must tell apart from an error.
  return std::string(trim_white_space(decode_utf8_lossy(output->stdout_bytes)));
}

// Only an absent value takes the fallback; an empty string that was given is kept. The view points
// into the caller's optional, so it must not outlive it.
std::string_view or_default(const std::optional<std::string>& value, std::string_view fallback) {
  return value ? std::string_view(*value) : fallback;
}

}  // namespace

std::string select_file_script(std::string_view filter_name, std::string_view extensions) {
  return dialog_script("select_file", "filter_name=" + python_string_literal(filter_name) +
                                          ", extensions=" + python_string_literal(extensions));
}

std::string select_folder_script() { return dialog_script("select_folder", ""); }

// The arguments are passed by keyword, so these names must match the parameters of the package's
// save_file_dialog.
std::string save_file_dialog_script(std::string_view default_name, std::string_view filter_name,
                                    std::string_view extensions) {
  return dialog_script("save_file_dialog", "default_name=" + python_string_literal(default_name) +
                                               ", filter_name=" + python_string_literal(filter_name) +
                                               ", extensions=" + python_string_literal(extensions));
}

Result<std::string> select_file(const std::optional<std::string>& filter_name,
                                const std::optional<std::string>& extensions) {
  return run_dialog(select_file_script(or_default(filter_name, "All Files"), or_default(extensions, "*.*")),
                    "Failed to open file dialog: ");
}

Result<std::string> select_folder() { return run_dialog(select_folder_script(), "Failed to open folder dialog: "); }

// With nothing given, the dialog is called with "output", "All Files" and "*.*".
Result<std::string> save_file_dialog(const std::optional<std::string>& default_name,
                                     const std::optional<std::string>& filter_name,
                                     const std::optional<std::string>& extensions) {
  return run_dialog(save_file_dialog_script(or_default(default_name, "output"), or_default(filter_name, "All Files"),
                                            or_default(extensions, "*.*")),
                    "Failed to open save dialog: ");
}

}  // namespace velunda
