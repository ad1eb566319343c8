// Start-up: clear what killed runs left in the private folder, make the default scripts
// folder (a failure does not stop start-up), then open the window and serve the page
// until the window is closed.
#include <string_view>

#include "commands/python_runner.hpp"
#include "commands/script_files.hpp"
#include "shell/shell.hpp"

int main(int argc, char** argv) {
  velunda::ShellOptions options;
  // The one switch, for the end-to-end tests: WebKitWebDriver starts the program with
  // it to drive the window. A user's start never passes it.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") options.automation = true;

  // What an earlier process of ours left when it was killed mid-run goes first.
  velunda::remove_stale_run_files();
  options.before_exit = velunda::remove_own_temp_files;
  velunda::ensure_default_scripts_folder();
  velunda::run_shell(argc, argv, options);
}
