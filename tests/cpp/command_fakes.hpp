#pragma once
// Fakes for the command tests: a window that records what it is asked and can be told to
// fail, the test process's own children and threads, and a capture of standard output.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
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

// The text of /proc/<pid>/stat, or nothing when the process is gone. Read with
// plain system calls: a stream throws when the process ends while it reads.
inline std::string process_stat(int pid) {
  std::string text;
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1024];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

// The processes of a group that still run; a zombie only waits for its parent
// to reap it.
inline std::vector<int> group_members_now(int group) {
  std::vector<int> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    int pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::string stat = process_stat(pid);
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, member_of = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &member_of) == 3 && member_of == group &&
        state != 'Z')
      members.push_back(pid);
  }
  return members;
}

// The members still running once those that were sent SIGKILL have had time to
// finish dying: the signal ends them before they run again, but their exit
// takes the kernel a moment, and the leader's members are not our children to
// wait for.
inline std::vector<int> live_group_members(int group) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto members = group_members_now(group);
  while (!members.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    members = group_members_now(group);
  }
  return members;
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
    std::string text = process_stat(pid);
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self) children.insert(pid);
  }
  ::closedir(proc);
  return children;
}

// What a forked child of the test wrote back, and how it ended.
struct ChildAnswer {
  std::string text;
  int status = 0;  // as waitpid gives it
  pid_t pid = -1;
};

// Runs `work` in a forked child (another process of the application, as the tests see
// it) and answers the text it returned, once the child has ended.
inline ChildAnswer run_in_child(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe for the child");
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string text = work();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildAnswer answer;
  answer.pid = child;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) answer.text.append(buffer, std::size_t(n));
  ::close(pipe_fds[0]);
  ::waitpid(child, &answer.status, 0);
  return answer;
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
