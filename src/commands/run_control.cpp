#include "commands/run_control.hpp"

#include <signal.h>

#include <algorithm>
#include <chrono>

namespace velunda {

RunControl::RunControl() = default;

RunControl::~RunControl() = default;

void RunControl::terminate() noexcept {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  stopped_ = true;
  if (group_ > 0) ::kill(-group_, SIGTERM);
}

void RunControl::kill() noexcept {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  stopped_ = killed_ = true;
  if (group_ > 0) ::kill(-group_, SIGKILL);
  wake_.raise();
}

bool RunControl::stopped() const noexcept {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void RunControl::attach(pid_t group) noexcept {
  std::lock_guard lock(mutex_);
  group_ = group;
  if (stopped_) ::kill(-group,
                       killed_ ? SIGKILL : SIGTERM);  // stopped while it was starting
}

void RunControl::detach() noexcept {
  std::lock_guard lock(mutex_);
  // The launched process has ended (still unreaped, so the group id is still
  // ours). After a stop, whatever it left behind in its group goes too.
  if (stopped_ && group_ > 0) ::kill(-group_, SIGKILL);
  group_ = -1;
  finished_ = true;
}

// How long a stopped program's processes have after SIGTERM before SIGKILL:
// enough for a program that handles it to let go of keys and files, short
// enough that a person who pressed Stop sees the stop at once.
constexpr auto stop_grace = std::chrono::milliseconds(500);
// After SIGKILL a run ends as soon as the kernel has taken its process away;
// this bound only keeps Stop from hanging on a process stuck in the kernel.
constexpr auto kill_wait = std::chrono::seconds(5);

std::shared_ptr<RunControl> RunningRuns::add() {
  auto control = std::make_shared<RunControl>();
  std::lock_guard lock(mutex_);
  runs_.push_back(control);
  return control;
}

void RunningRuns::remove(const std::shared_ptr<RunControl>& control) {
  {
    std::lock_guard lock(mutex_);
    std::erase(runs_, control);
  }
  changed_.notify_all();
}

std::size_t RunningRuns::stop_all() {
  std::unique_lock lock(mutex_);
  auto stopping = runs_;
  for (const auto& control : stopping) control->terminate();
  auto gone = [&] {
    for (const auto& control : stopping)
      if (std::find(runs_.begin(), runs_.end(), control) != runs_.end()) return false;
    return true;
  };
  if (!changed_.wait_for(lock, stop_grace, gone)) {
    for (const auto& control : stopping) control->kill();
    changed_.wait_for(lock, kill_wait, gone);
  }
  return stopping.size();
}
}  // namespace velunda
