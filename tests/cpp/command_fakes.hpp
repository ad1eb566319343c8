#pragma once
// Fakes and scratch space for the command tests: a window that records what it is asked
// and can be told to fail, a per-test folder, a fake `py`, and the test's own children.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/window.hpp"

namespace velunda::testing {

class FakeWindow : public Window {
 public:
  Result<void> emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("emit " + event);
    events_.emplace_back(event, payload);
    return answer("emit");
  }
  Result<void> minimize() override { return call("minimize"); }
  Result<void> restore() override { return call("restore"); }
  Result<void> focus() override { return call("focus"); }

  // The named request ("emit", "minimize", "restore", "focus") fails with `message`.
  void fail(const std::string& request, const std::string& message) {
    std::lock_guard lock(mutex_);
    failures_.emplace_back(request, message);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::pair<std::string, std::string>> failures_;

  Result<void> call(const std::string& request) {
    std::lock_guard lock(mutex_);
    calls_.push_back(request);
    return answer(request);
  }
  Result<void> answer(const std::string& request) {
    for (const auto& [name, message] : failures_)
      if (name == request) return error(message);
    return {};
  }
};

// A fresh folder for one test, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "velunda-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text, bool executable = false) {
  std::filesystem::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  if (executable) ::chmod(path.c_str(), 0755);
}

// Puts `folder` first on PATH for the rest of the test (each test runs in its own process).
inline void put_first_on_path(const std::filesystem::path& folder) {
  const char* old = std::getenv("PATH");
  std::string value = folder.string() + (old ? ":" + std::string(old) : std::string());
  ::setenv("PATH", value.c_str(), 1);
}

// Ids of the processes whose parent is this test process, zombies included.
inline std::set<int> child_process_ids() {
  std::set<int> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  const int self = ::getpid();
  while (dirent* entry = ::readdir(proc)) {
    int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self)
      children.insert(pid);
  }
  ::closedir(proc);
  return children;
}

inline int thread_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Sends this process's standard output (file descriptor 1) to a file until `text()`.
class StdoutCapture {
 public:
  explicit StdoutCapture(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  ~StdoutCapture() { restore(); }
  std::string text() {
    restore();
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
};

}  // namespace velunda::testing
