#include "commands/process_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "commands/file_io.hpp"
#include "commands/process_launcher.hpp"
#include "commands/run_control.hpp"

extern char** environ;

namespace velunda {

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return error(system_reason(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

namespace {

// Moves a descriptor to 3 or above, so that setting up 0, 1 and 2 in the child
// never overwrites it (when this program was started with a standard stream
// closed, a new pipe can get its number).
Result<void> keep_above_standard_streams(UniqueFd& fd) {
  if (fd.get() > 2) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return error(system_reason(errno));
  fd = UniqueFd(moved);
  return {};
}

// Everything the child needs, prepared before it exists: between vfork and exec
// it may only make system calls on these values.
struct ChildPlan {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int stdin_fd = -1;  // becomes standard input; -1 keeps ours
  int stdout_fd = -1;
  int stderr_fd = -1;
  int report_fd = -1;  // stays open across exec at its own number; -1 for none
  int guard_fd = -1;   // the same
  bool own_group = false;
  pid_t parent = -1;
  int status_fd = -1;  // receives errno when the child cannot exec
};

// The child between vfork and exec. It shares our memory until exec, so it
// allocates nothing and writes no variable of ours; errno is the only thing it
// touches. Signals go back to their defaults and nothing stays blocked,
// whatever the calling thread had set up (a GUI may ignore SIGPIPE, a worker
// may block signals).
[[noreturn]] void exec_child(const ChildPlan& plan) noexcept {
  int failure = 0;
  if (plan.own_group) {
    // The group lets a stop reach every process the program starts; the
    // parent-death signal ends the program when this process ends, even when it
    // is killed.
    if (::setpgid(0, 0) != 0 || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      failure = errno;
    } else if (::getppid() != plan.parent) {
      ::_exit(127);  // we were already gone before the signal was armed
    }
  }
  if (failure == 0 && plan.stdin_fd >= 0 && ::dup2(plan.stdin_fd, 0) < 0) failure = errno;
  if (failure == 0 && ::dup2(plan.stdout_fd, 1) < 0) failure = errno;
  if (failure == 0 && ::dup2(plan.stderr_fd, 2) < 0) failure = errno;
  if (failure == 0 && plan.report_fd >= 0 && ::fcntl(plan.report_fd, F_SETFD, 0) < 0) failure = errno;
  if (failure == 0 && plan.guard_fd >= 0 && ::fcntl(plan.guard_fd, F_SETFD, 0) < 0) failure = errno;
  if (failure == 0) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);  // EINVAL for some: fine
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.program, plan.argv, plan.envp);
    failure = errno;
  }
  (void)!::write(plan.status_fd, &failure, sizeof failure);
  ::_exit(127);
}

// vfork rather than fork: the application's address space is large and the
// child execs at once. Every signal stays blocked in this thread until the
// child has exec'd, so no handler of ours ever runs in the child.
Result<pid_t> start_child(const ChildPlan& plan) {
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::vfork();
  if (pid == 0) exec_child(plan);
  int vfork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return error(system_reason(vfork_error));
  return pid;
}

// Our environment with each `name=value` of `settings` set (any earlier definition dropped).
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool replaced = std::any_of(settings.begin(), settings.end(),
                                [&](const auto& setting) { return text.starts_with(setting.first + "="); });
    if (!replaced) out.emplace_back(text);
  }
  for (const auto& [name, value] : settings) out.push_back(name + "=" + value);
  return out;
}

// The read end of a pipe whose write end only this process holds, for as long as it
// lives: a run's program watches it (the automation package does, when it finds its
// number in `guard_fd_variable`) and, when it reads end of file, knows that the
// application has gone, however it went, and ends the run's whole process group. The
// parent-death signal alone reaches only the program itself, not what it started. -1
// when no pipe could be made.
int application_guard_fd() {
  static const int fd = [] {
    auto pipe = make_pipe();
    if (!pipe) return -1;
    if (!keep_above_standard_streams(pipe->read_end) || !keep_above_standard_streams(pipe->write_end)) return -1;
    (void)pipe->write_end.release();  // held open until the process ends
    return pipe->read_end.release();
  }();
  return fd;
}

}  // namespace

Result<Spawned> spawn_launcher(const std::vector<std::string>& args, const SpawnSetup& setup) {
  auto launcher = find_python_launcher();
  if (!launcher) return error("program not found");

  auto out = make_pipe();
  if (!out) return out.take_error();
  auto err = make_pipe();
  if (!err) return err.take_error();
  auto status = make_pipe();
  if (!status) return status.take_error();
  std::optional<Pipe> report;
  if (setup.report_fd_variable != nullptr) {
    auto made = make_pipe();
    if (!made) return made.take_error();
    report = std::move(*made);
  }
  UniqueFd null_input;
  if (setup.stdin_at_eof) {
    null_input = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_input.get() < 0) return error(system_reason(errno));
  }
  for (UniqueFd* fd :
       {&out->write_end, &err->write_end, &status->write_end, &null_input, report ? &report->write_end : nullptr}) {
    if (fd == nullptr || fd->get() < 0) continue;
    if (auto kept = keep_above_standard_streams(*fd); !kept) return kept.take_error();
  }

  std::string program = launcher->string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::pair<std::string, std::string>> settings;
  if (report) settings.emplace_back(setup.report_fd_variable, std::to_string(report->write_end.get()));
  int guard_fd = setup.guard ? application_guard_fd() : -1;
  if (guard_fd >= 0) settings.emplace_back(guard_fd_variable, std::to_string(guard_fd));
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (!settings.empty()) {
    environment = environment_with(settings);
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }

  ChildPlan plan;
  plan.program = program.c_str();
  plan.argv = argv.data();
  plan.envp = settings.empty() ? environ : envp.data();
  plan.stdin_fd = null_input.get();
  plan.stdout_fd = out->write_end.get();
  plan.stderr_fd = err->write_end.get();
  plan.report_fd = report ? report->write_end.get() : -1;
  plan.guard_fd = guard_fd;
  plan.own_group = setup.own_group;
  plan.parent = ::getpid();
  plan.status_fd = status->write_end.get();
  auto pid = start_child(plan);
  if (!pid) return pid.take_error();

  // Only the child may hold the write ends, or the pipes never report end of
  // file.
  status->write_end.reset();
  out->write_end.reset();
  err->write_end.reset();
  if (report) report->write_end.reset();
  int failure = 0;
  ssize_t got;
  do {
    got = ::read(status->read_end.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error(system_reason(failure));
  }
  return Spawned{*pid, std::move(out->read_end), std::move(err->read_end),
                 report ? std::move(report->read_end) : UniqueFd()};
}

std::pair<std::uint32_t, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {255u, 0};
  }
  if (WIFEXITED(status)) return {static_cast<std::uint32_t>(WEXITSTATUS(status)), 0};
  if (WIFSIGNALED(status)) return {128u + static_cast<std::uint32_t>(WTERMSIG(status)), WTERMSIG(status)};
  return {255u, 0};
}

void wait_for_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

}  // namespace velunda
