#pragma once
// The desktop shell: one window on the embedded page, the page's commands routed to
// the command table, and the page's dialogs.
#include <functional>
#include <string>

namespace velunda {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window; only the end-to-end tests ask for it.
  bool automation = false;
  // Benchmarks only: a script injected at document end that reports through the
  // message handler "velundaProbe"; each report is printed on standard output with
  // the monotonic clock in seconds, and the report "done" ends the program.
  std::string probe_script;
  // Runs once the window is gone, right before the process ends.
  std::function<void()> before_exit;
};

// Opens the window and runs until it is closed, or until SIGTERM or SIGINT, which close
// it the same way; then ends the process with status 0.
// Playbacks still running are stopped first; other tasks still waiting for a Python
// process are not waited for.
[[noreturn]] void run_shell(int argc, char** argv, const ShellOptions& options);

}  // namespace velunda
