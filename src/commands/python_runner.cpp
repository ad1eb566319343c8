#include "commands/python_runner.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "commands/pipe_reading.hpp"
#include "commands/process_spawn.hpp"

namespace velunda {
namespace {

// Reports are read at most this often: a program of many short steps then wakes us once
// in a while rather than at every step, and a person sees no delay.
constexpr std::chrono::milliseconds report_pause{15};

class SpawnedProcess final : public PythonProcess {
 public:
  explicit SpawnedProcess(Spawned spawned) : spawned_(std::move(spawned)) {}
  ~SpawnedProcess() override { terminate(); }

  int stdout_fd() const override { return spawned_.out.get(); }
  int stderr_fd() const override { return spawned_.err.get(); }

  void terminate() override {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    int status = 0;
    if (::waitpid(spawned_.pid, &status, WNOHANG) == 0) {
      ::kill(spawned_.pid, SIGTERM);
      // A grace period for the process to close its listeners, then no more waiting.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (::waitpid(spawned_.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
          ::kill(spawned_.pid, SIGKILL);
          while (::waitpid(spawned_.pid, &status, 0) < 0 && errno == EINTR) {
          }
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    reaped_ = true;
  }

 private:
  Spawned spawned_;
  std::mutex mutex_;
  bool reaped_ = false;
};

}  // namespace

Result<PythonOutput> run_python(const std::vector<std::string>& args, const RunOptions& options) {
  SpawnSetup setup;
  setup.own_group = options.control != nullptr;
  setup.guard = options.control != nullptr;
  if (options.on_report) setup.report_fd_variable = options.report_fd_variable;
  auto spawned = spawn_launcher(args, setup);
  if (!spawned) return spawned.take_error();
  if (options.control) RunControlAccess::attach(*options.control, spawned->pid);

  PythonOutput output;
  std::vector<Stream> streams = {{spawned->out.get(), &output.stdout_bytes},
                                 {spawned->err.get(), &output.stderr_bytes}};
  streams[0].limit = options.stdout_limit > 0 ? options.stdout_limit : options.tail_bytes;
  streams[0].keep_tail = options.stdout_limit == 0;
  streams[1].limit = options.tail_bytes;
  LineReader reports(options.on_report, false);
  if (spawned->report.get() >= 0)
    streams.push_back({spawned->report.get(), &reports.buffer(), [&] { reports.deliver(); }, report_pause});
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.time_limit.count() > 0) deadline = std::chrono::steady_clock::now() + options.time_limit;
  Drained drained =
      drain(std::move(streams), options.control ? RunControlAccess::wake_fd(*options.control) : -1, deadline);
  if (drained == Drained::over_limit || drained == Drained::timed_out) {
    output.stdout_overflow = drained == Drained::over_limit;
    output.timed_out = drained == Drained::timed_out;
    // The run is over its bound: it ends now, with whatever it started.
    if (options.control)
      options.control->kill();
    else
      ::kill(spawned->pid, SIGKILL);
  }
  spawned->out.reset();
  spawned->err.reset();
  spawned->report.reset();
  if (options.control) {
    wait_for_exit(spawned->pid);
    RunControlAccess::detach(*options.control);
  }
  std::tie(output.exit_code, output.term_signal) = reap(spawned->pid);
  return output;
}

Result<std::unique_ptr<PythonProcess>> start_python(const std::vector<std::string>& args) {
  SpawnSetup setup;
  setup.stdin_at_eof = false;
  auto spawned = spawn_launcher(args, setup);
  if (!spawned) return spawned.take_error();
  return std::unique_ptr<PythonProcess>(std::make_unique<SpawnedProcess>(std::move(*spawned)));
}

Json get_python_info() {
  // The two runs overlap, as the import test alone costs a full interpreter start. The
  // import test counts only when the version run started, so the answers are those of
  // two runs in a row.
  auto import_test = std::async(std::launch::async, [] { return run_python({"-c", "import pevrin_windows"}); });
  auto version = run_python({"--version"});
  auto imported = import_test.get();
  Json info = Json::object();
  info["available"] = version.ok();
  info["pevrin_installed"] = version.ok() && imported.ok() && imported->exit_code == 0;
  return info;
}

}  // namespace velunda
