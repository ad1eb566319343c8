#pragma once
// The command executor: a small pool of worker threads for "task" commands.
// Workers start on demand, up to a fixed number, and then stay for the life of the pool.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velunda {

class Executor {
 public:
  // A task that waits for a Python process holds its worker until the process ends:
  // a recorder run (as long as the user records), a position pick (up to the picker's
  // 30 seconds), a playback or a step preview (no limit), one of the package's file
  // dialogs (as long as the user looks), plus the short start_recording task itself.
  // Even with every one of those under way at once, three workers remain for the file
  // commands the page sends meanwhile (load, save, export, CSV columns). Idle workers
  // cost a parked thread each, and none exist until the first task comes.
  static constexpr std::size_t default_workers = 8;

  explicit Executor(std::size_t max_workers = default_workers);
  // Queued tasks still run; returns when every worker has finished.
  ~Executor();

  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Thread-safe. A task that throws is ended quietly; tasks answer through their
  // own callbacks, never through exceptions.
  void submit(std::function<void()> task);

  std::size_t worker_count() const;

 private:
  void work() noexcept;

  const std::size_t max_workers_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace velunda
