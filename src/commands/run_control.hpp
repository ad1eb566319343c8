#pragma once
// Ending runs from another thread: one run's control, and the runs of one kind under way.
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "commands/pipe_reading.hpp"

namespace velunda {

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

  mutable std::mutex mutex_;
  pid_t group_ = -1;
  bool stopped_ = false;
  bool killed_ = false;
  bool finished_ = false;
  Waker wake_;
};

// The runner's side of a control: what only the runner may do with it.
class RunControlAccess {
 public:
  static void attach(RunControl& control, pid_t group) noexcept { control.attach(group); }
  static void detach(RunControl& control) noexcept { control.detach(); }
  static int wake_fd(const RunControl& control) noexcept { return control.wake_.fd(); }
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

}  // namespace velunda
