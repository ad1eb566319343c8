#include "commands/python_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "commands/file_io.hpp"
#include "commands/unique_fd.hpp"
#include "models/text.hpp"

extern char** environ;

namespace velunda {
namespace {

namespace fs = std::filesystem;

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Both ends close on exec, so a process spawned by another thread at the same moment
// never inherits them (an inherited write end would keep our reader waiting forever).
Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return error(system_reason(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The folder of the running executable, read from the kernel rather than argv[0].
std::optional<fs::path> own_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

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

struct Spawned {
  pid_t pid = -1;
  UniqueFd out;
  UniqueFd err;
  UniqueFd report;  // read end of the report pipe, when asked for
};

struct SpawnSetup {
  bool stdin_at_eof = true;  // /dev/null; otherwise ours is inherited (the recorder)
  bool own_group = false;
  bool guard = false;  // the program gets the application guard (application_guard_fd)
  const char* report_fd_variable = nullptr;
};

// Starts the launcher with the arguments, without a shell. Standard output and
// error go to fresh pipes.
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

// One output stream of a run: what it reads goes to `sink`; `on_data`, when set, is
// called after each read and may consume the sink. After a read, a stream with a `pause`
// is left alone for that long, so that what is written in many small pieces is read in
// few (each read costs the writer a wake-up of this thread).
// A stream with a `limit` keeps at most that many bytes: the last ones when `keep_tail`,
// otherwise reading stops once the sink holds more (the run is then over its bound).
struct Stream {
  int fd;
  std::string* sink;
  std::function<void()> on_data = {};
  std::chrono::milliseconds pause{0};
  std::size_t limit = 0;
  bool keep_tail = true;
};

enum class Drained { closed, woken, over_limit, timed_out };

// Keeps the last `limit` bytes; trimmed only past twice that, so that each byte is moved
// a bounded number of times however much the process writes.
void keep_tail(std::string& sink, std::size_t limit, bool final) {
  if (sink.size() > (final ? limit : 2 * limit)) sink.erase(0, sink.size() - limit);
}

// Reads every stream until each is closed, whichever the process fills first, until
// `wake_fd` (when not -1) becomes readable, until a bounded stream is over its bound, or
// until `deadline` (when set) has passed.
Drained drain(std::vector<Stream> streams, int wake_fd,
              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
  using Clock = std::chrono::steady_clock;
  struct TrimTails {
    std::vector<Stream>& streams;
    ~TrimTails() {
      for (auto& stream : streams)
        if (stream.limit > 0 && stream.keep_tail) keep_tail(*stream.sink, stream.limit, true);
    }
  } trim_tails{streams};
  std::vector<bool> open(streams.size(), true);
  std::vector<Clock::time_point> resume(streams.size());
  std::size_t open_count = streams.size();
  char buffer[1 << 16];
  std::vector<pollfd> fds;
  while (open_count > 0) {
    fds.clear();
    auto now = Clock::now();
    // Once the streams without a pause have closed (the program has ended), nothing is
    // worth waiting for: the rest is read at once, to its end.
    bool others_open = false;
    for (std::size_t i = 0; i < streams.size(); ++i) others_open |= open[i] && streams[i].pause.count() == 0;
    int timeout = -1;
    if (deadline) {
      if (now >= *deadline) return Drained::timed_out;
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      bool paused = others_open && open[i] && resume[i] > now;
      if (paused) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(resume[i] - now).count();
        timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
      }
      // poll ignores negative descriptors: closed and paused streams are not watched.
      fds.push_back({open[i] && !paused ? streams[i].fd : -1, POLLIN, 0});
    }
    if (wake_fd >= 0) fds.push_back({wake_fd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (wake_fd >= 0 && fds.back().revents != 0) return Drained::woken;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        streams[i].sink->append(buffer, static_cast<std::size_t>(n));
        if (streams[i].limit > 0) {
          if (!streams[i].keep_tail && streams[i].sink->size() > streams[i].limit) return Drained::over_limit;
          if (streams[i].keep_tail) keep_tail(*streams[i].sink, streams[i].limit, false);
        }
        if (streams[i].on_data) streams[i].on_data();
        if (streams[i].pause.count() > 0) resume[i] = Clock::now() + streams[i].pause;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open[i] = false;
        --open_count;
      }
    }
  }
  return Drained::closed;
}

// Waits for the process; a signal death becomes 128 + the signal, as shells report it.
std::pair<std::uint32_t, int> reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {255u, 0};
  }
  if (WIFEXITED(status)) return {static_cast<std::uint32_t>(WEXITSTATUS(status)), 0};
  if (WIFSIGNALED(status)) return {128u + static_cast<std::uint32_t>(WTERMSIG(status)), WTERMSIG(status)};
  return {255u, 0};
}

// Waits until the process has ended but leaves it unreaped: while it is a
// zombie its id cannot be reused, so a stop that comes meanwhile still signals
// the right group.
void wait_for_exit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

// Reports are read at most this often: a program of many short steps then wakes us once
// in a while rather than at every step, and a person sees no delay.
constexpr std::chrono::milliseconds report_pause{15};

// Delivers each complete line of `pending` and keeps the rest.
void deliver_lines(std::string& pending, const std::function<void(std::string_view)>& on_line) {
  std::size_t start = 0;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
    on_line(std::string_view(pending).substr(start, end - start));
  pending.erase(0, start);
}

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

// A folder we may keep scripts in: a real folder (not a link), ours, closed to others.
bool is_private_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

constexpr std::string_view fallback_prefix = "velunda-";

// The mkdtemp folder of this process, removed again when the process exits. It is locked
// for as long as the process lives (a lock on the folder itself), so that a later start
// can tell the folder of a process that was killed from one in use, and remove it.
class FallbackFolder {
 public:
  Result<fs::path> get(const fs::path& base) {
    std::lock_guard lock(mutex_);
    if (!folder_.empty() && base_ == base && is_private_folder(folder_)) return folder_;
    std::string pattern = (base / (std::string(fallback_prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return error(system_reason(errno));
    remove_folder();
    UniqueFd held(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (held.get() >= 0) (void)::flock(held.get(), LOCK_EX);  // a fresh folder: nobody else holds it
    base_ = base;
    folder_ = pattern;
    lock_ = std::move(held);
    return folder_;
  }
  ~FallbackFolder() { remove_folder(); }
  void remove() noexcept {
    std::lock_guard lock(mutex_);
    remove_folder();
  }

 private:
  void remove_folder() noexcept {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
    lock_.reset();
  }
  std::mutex mutex_;
  fs::path base_;
  fs::path folder_;
  UniqueFd lock_;
};

// The shared folder the fallback folders are made in.
fs::path fallback_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  return (tmpdir != nullptr && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
}

// $XDG_RUNTIME_DIR/velunda, made when missing, if the runtime folder is usable.
std::optional<fs::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/' || !is_private_folder(runtime)) return std::nullopt;
  fs::path folder = fs::path(runtime) / "velunda";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

FallbackFolder& fallback_folder() {
  static FallbackFolder folder;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> find_python_launcher() {
  if (auto folder = own_folder(); folder && is_executable_file(*folder / "py")) return *folder / "py";
  const char* path_variable = std::getenv("PATH");
  if (path_variable == nullptr) return std::nullopt;
  std::string_view rest(path_variable);
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view entry = rest.substr(0, colon);
    // An empty or relative entry would mean the current folder, which is never searched.
    if (!entry.empty() && entry.front() == '/') {
      fs::path candidate = fs::path(entry) / "py";
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// The runner's side of a control: what only run_python may do with it.
class RunControlAccess {
 public:
  static void attach(RunControl& control, pid_t group) noexcept { control.attach(group); }
  static void detach(RunControl& control) noexcept { control.detach(); }
  static int wake_fd(const RunControl& control) noexcept { return control.wake_fd(); }
};

RunControl::RunControl() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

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
  std::uint64_t one = 1;
  (void)!::write(wake_fd_.get(), &one,
                 sizeof one);  // cannot fail short of a counter overflow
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
  std::string reports;
  if (spawned->report.get() >= 0)
    streams.push_back(
        {spawned->report.get(), &reports, [&] { deliver_lines(reports, options.on_report); }, report_pause});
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

Result<std::filesystem::path> private_temp_folder() {
  if (auto folder = runtime_folder()) return *folder;
  // No usable runtime folder: a fresh private folder in the shared one, never a fixed name.
  return fallback_folder().get(fallback_base());
}

Result<std::filesystem::path> write_temp_script(const std::string& file_name, std::string_view text) {
  auto folder = private_temp_folder();
  if (!folder) return folder.take_error();
  fs::path path = *folder / file_name;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return error(system_reason(errno));
  if (auto written = write_all(fd.get(), text); !written) return written.take_error();
  if (fd.close() != 0) return error(system_reason(errno));
  return path;
}

namespace {

// The run files of this process, for remove_own_temp_files.
struct OwnRunFiles {
  std::mutex mutex;
  std::set<fs::path> paths;
};
OwnRunFiles& own_run_files() {
  static auto* files = new OwnRunFiles();  // never destroyed: used up to _Exit
  return *files;
}

constexpr std::array<std::string_view, 2> run_file_stems = {"automation_", "pevrin_preview"};

// Writes the text into a new file named after `stem` in `folder`, locked before it gets
// its name, so that no other process ever sees it unlocked. O_TMPFILE makes a nameless
// file that is linked in only when written; where the file system lacks it, the file is
// made under its name and locked at once.
Result<std::pair<fs::path, UniqueFd>> create_locked(const fs::path& folder, const std::string& stem,
                                                    std::string_view text, bool& write_failed) {
  write_failed = false;
  UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  bool nameless = fd.get() >= 0;
  if (!nameless && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return error(system_reason(errno));
  auto write_text = [&](int file) -> Result<void> {
    auto written = write_all(file, text);
    if (!written) write_failed = true;
    return written;
  };
  if (nameless) {
    (void)::flock(fd.get(), LOCK_EX);  // a fresh file: nobody else can hold it
    if (auto written = write_text(fd.get()); !written) return written.take_error();
  }
  const std::string own_fd = "/proc/self/fd/" + std::to_string(fd.get());
  for (int attempt = 0;; ++attempt) {
    fs::path path = folder / (attempt == 0 ? stem + ".py" : stem + "_" + std::to_string(attempt) + ".py");
    if (nameless) {
      if (::linkat(AT_FDCWD, own_fd.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return std::pair{path, std::move(fd)};
    } else {
      UniqueFd named(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (named.get() >= 0) {
        (void)::flock(named.get(), LOCK_EX);
        if (auto written = write_text(named.get()); !written) {
          ::unlink(path.c_str());
          return written.take_error();
        }
        return std::pair{path, std::move(named)};
      }
    }
    if (errno != EEXIST || attempt >= 10'000) return error(system_reason(errno));
  }
}

}  // namespace

Result<RunFile> RunFile::create(const fs::path& folder, const std::string& stem, std::string_view text,
                                bool* write_failed) {
  bool failed_writing = false;
  auto created = create_locked(folder, stem, text, failed_writing);
  if (write_failed) *write_failed = failed_writing;
  if (!created) return created.take_error();
  {
    auto& own = own_run_files();
    std::lock_guard lock(own.mutex);
    own.paths.insert(created->first);
  }
  return RunFile(std::move(created->first), std::move(created->second));
}

RunFile::RunFile(RunFile&& other) noexcept : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

void RunFile::keep() noexcept {
  if (path_.empty()) return;
  {
    auto& own = own_run_files();
    std::lock_guard lock(own.mutex);
    own.paths.erase(path_);
  }
  lock_.reset();
  path_.clear();
}

RunFile::~RunFile() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  keep();
}

namespace {

// Removes the run files in `folder` that no living process holds.
void remove_unheld_run_files(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    bool ours = name.ends_with(".py") && std::any_of(run_file_stems.begin(), run_file_stems.end(),
                                                     [&](std::string_view stem) { return name.starts_with(stem); });
    if (!ours) continue;
    UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Held by a living run: leave it. Removed while we hold the lock, so no run can
    // take the name in between (a new run links its file in only under a free name).
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlink(entry.path().c_str());
  }
}

// Removes the fallback folders (velunda-XXXXXX, ours, mode 0700) that no living process
// holds: what a process of ours killed without a runtime folder left behind.
void remove_unheld_fallback_folders(const fs::path& base) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(fallback_prefix) || name.size() != fallback_prefix.size() + 6) continue;
    if (!is_private_folder(entry.path())) continue;
    UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

}  // namespace

void remove_stale_run_files() noexcept {
  try {
    if (auto folder = runtime_folder()) remove_unheld_run_files(*folder);
    remove_unheld_fallback_folders(fallback_base());
  } catch (...) {
    // Start-up goes on with the leftovers in place.
  }
}

void remove_own_temp_files() noexcept {
  {
    auto& own = own_run_files();
    std::lock_guard lock(own.mutex);
    for (const auto& path : own.paths) ::unlink(path.c_str());
  }
  fallback_folder().remove();
}

std::string failure_text(const PythonOutput& output) {
  std::string text = decode_utf8_lossy(output.stderr_bytes);
  if (output.term_signal != 0) {
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    const char* name = ::strsignal(output.term_signal);
    text += "Python was ended by signal " + std::to_string(output.term_signal) + " (" +
            (name != nullptr ? name : "unknown") + ")";
  }
  return text;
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
