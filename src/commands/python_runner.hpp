#pragma once
// Running Python through the `py` launcher: lookup, spawning with pipes, collecting
// output, the private temporary folder, and the decoding of Python's output.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/unique_fd.hpp"
#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

struct PythonOutput {
  // The exit status; a process ended by a signal reads 128 + the signal number, so it
  // never looks like success.
  std::uint32_t exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
  int term_signal = 0;           // the signal that ended the process, 0 when it exited
  bool stdout_overflow = false;  // standard output passed RunOptions::stdout_limit: the run was ended
  bool timed_out = false;        // the run passed RunOptions::time_limit and was ended
};

// `py` in the executable's own folder, then in each folder of PATH; never the current folder.
std::optional<std::filesystem::path> find_python_launcher();

// Lets another thread end a run. A run given a control starts in a process
// group of its own, with the parent-death signal set, so that it never outlives
// this process and a stop reaches every process it started. Thread-safe; one
// control serves one run.
class RunControl {
 public:
  RunControl();
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // SIGTERM to the run's process group, now or as soon as it has started. Does
  // nothing once the run has finished.
  void terminate() noexcept;
  // SIGKILL to the group; the run stops waiting for output and ends as soon as
  // the launched process is gone, even when an escaped process still holds its
  // pipes.
  void kill() noexcept;
  // Whether terminate() or kill() reached the run before it finished.
  bool stopped() const noexcept;

 private:
  friend class RunControlAccess;
  void attach(pid_t group) noexcept;
  void detach() noexcept;
  int wake_fd() const noexcept { return wake_fd_.get(); }

  mutable std::mutex mutex_;
  pid_t group_ = -1;
  bool stopped_ = false;
  bool killed_ = false;
  bool finished_ = false;
  UniqueFd wake_fd_;
};

// The environment variable that gives a run with a control the number of a descriptor
// that reads end of file once this process has ended, however it ended: the program
// then ends its process group, so nothing it started outlives the application.
inline constexpr char guard_fd_variable[] = "VELUNDA_GUARD_FD";

// The runs of one kind under way (the playbacks, the previews), so that a stop from any
// thread reaches every one of them. Thread-safe.
class RunningRuns {
 public:
  // A control for a new run, stopped by stop_all() until remove() is called with it.
  std::shared_ptr<RunControl> add();
  void remove(const std::shared_ptr<RunControl>& control);
  // SIGTERM to every run, SIGKILL to those still going after a short grace period; waits
  // until they have all ended (bounded). Answers how many were stopped.
  std::size_t stop_all();

  // Registers a run for the lifetime of the object.
  class Entry {
   public:
    explicit Entry(RunningRuns& runs) : runs_(runs), control_(runs.add()) {}
    ~Entry() { runs_.remove(control_); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    RunControl& control() const noexcept { return *control_; }

   private:
    RunningRuns& runs_;
    std::shared_ptr<RunControl> control_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<RunControl>> runs_;
};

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

// The folder for our temporary scripts: private to this user (mode 0700). It is
// $XDG_RUNTIME_DIR/velunda when XDG_RUNTIME_DIR is an absolute folder owned by us with
// mode 0700; otherwise a folder made by mkdtemp under TMPDIR (or /tmp), made once per
// process and removed when the process exits.
Result<std::filesystem::path> private_temp_folder();

// Writes the script text into the private temporary folder under `file_name` (create
// or truncate, UTF-8 as given, never through a symbolic link) and answers its full path.
// The error is the system's reason; callers add their own prefix.
Result<std::filesystem::path> write_temp_script(const std::string& file_name, std::string_view text);

// A program file of one run. It is named `stem` + ".py",
// or `stem` + "_N.py" when another run of this or another process has that name, and it
// is locked for as long as the object lives: a later start tells a file that lost its
// process (a process killed mid-run) from one in use by the lock, and removes it. The
// object removes its file when it goes.
class RunFile {
 public:
  // Creates the file in `folder` (private_temp_folder()) with `text` as its contents. On
  // failure `write_failed` (when given) tells a file that could not be written from one
  // that could not be made.
  static Result<RunFile> create(const std::filesystem::path& folder, const std::string& stem, std::string_view text,
                                bool* write_failed = nullptr);

  RunFile(RunFile&& other) noexcept;
  RunFile& operator=(RunFile&&) = delete;
  RunFile(const RunFile&) = delete;
  ~RunFile();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Leaves the file behind, unlocked, for someone to look at; the next start removes it.
  void keep() noexcept;

 private:
  RunFile(std::filesystem::path path, UniqueFd lock) noexcept : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  UniqueFd lock_;  // holds the file's lock
};

// Removes the run files in the private folder that no living process holds, and the
// fallback folders (velunda-XXXXXX in TMPDIR or /tmp) of processes of ours that are
// gone: what a process killed mid-run left. For the start of the application.
void remove_stale_run_files() noexcept;

// Removes this process's run files and its fallback temporary folder at once: for an
// exit that runs no destructors (a program that was already started has read its file).
void remove_own_temp_files() noexcept;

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

// The error text of a failed run: standard error decoded (decode_utf8_lossy), plus a line that
// names the signal when the process was killed (a killed process often leaves standard
// error empty, which alone would give a bare prefix).
std::string failure_text(const PythonOutput& output);

// {"available": bool, "pevrin_installed": bool}
Json get_python_info();

}  // namespace velunda
