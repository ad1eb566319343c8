#pragma once
// Running Python through the `py` launcher: a run whose output is collected, and a
// long-running process read as a stream. The headers included here hold the parts that
// callers use with a run: the launcher lookup, run control, the private temporary
// folder, run files, the clean-up of stale ones and failure texts.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/private_temp.hpp"
#include "commands/process_launcher.hpp"
#include "commands/python_output.hpp"
#include "commands/run_control.hpp"
#include "commands/run_files.hpp"
#include "commands/stale_run_files.hpp"
#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

struct RunOptions {
  // When set, the run can be ended from another thread (above).
  RunControl* control = nullptr;
  // When both are set, the process gets a pipe of its own for reports, its
  // descriptor number in the environment variable `report_fd_variable`, and
  // each line it writes there (without the line feed) goes to `on_report`, in
  // order, on the calling thread, at most a few milliseconds after it was written
  // (the pipe is read at intervals, so that many small reports cost few wake-ups).
  const char* report_fd_variable = nullptr;
  std::function<void(std::string_view line)> on_report;
  // Standard output past this many bytes ends the run at once (SIGKILL, to its group
  // when it has a control) and sets PythonOutput::stdout_overflow; 0 for no bound.
  std::size_t stdout_limit = 0;
  // When set, only the last this many bytes are kept of standard error, and of standard
  // output when it has no limit of its own: enough for an error text, whatever the
  // program prints.
  std::size_t tail_bytes = 0;
  // When set, a run still going after this long is ended the same way and sets
  // PythonOutput::timed_out.
  std::chrono::milliseconds time_limit{0};
};

// Starts `py` with the arguments (no shell), standard input at end of file, drains both
// pipes at once and waits. The error is the system's reason ("program not found").
Result<PythonOutput> run_python(const std::vector<std::string>& args, const RunOptions& options = {});

// A long-running `py` process whose output is read as a stream (the recorder).
// Standard input is inherited; standard output and error are pipes owned here.
class PythonProcess {
 public:
  virtual ~PythonProcess() = default;
  virtual int stdout_fd() const = 0;
  virtual int stderr_fd() const = 0;
  // Ends the process (SIGTERM, then SIGKILL after a grace period) and reaps it.
  virtual void terminate() = 0;
};
Result<std::unique_ptr<PythonProcess>> start_python(const std::vector<std::string>& args);

// {"available": bool, "pevrin_installed": bool}
Json get_python_info();

}  // namespace velunda
