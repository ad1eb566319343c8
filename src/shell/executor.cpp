#include "shell/executor.hpp"

namespace velunda {

Executor::Executor(std::size_t max_workers) : max_workers_(max_workers == 0 ? 1 : max_workers) {}

Executor::~Executor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void Executor::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    // Every queued task beyond the idle workers would wait: start one more worker
    // while the pool may still grow.
    if (queue_.size() > idle_ && workers_.size() < max_workers_) workers_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
}

std::size_t Executor::worker_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void Executor::work() noexcept {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, nothing left
    auto task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // The bridge wraps every command in a noexcept dispatch; nothing should get here.
    }
    task = nullptr;  // captured state goes before the lock is taken again
    lock.lock();
  }
}

}  // namespace velunda
