#include "commands/python_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "commands/file_io.hpp"

extern char** environ;

namespace velunda {
namespace {

namespace fs = std::filesystem;

// Owns one descriptor; closing never throws.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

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

// Signals go back to their defaults and nothing is blocked in the child, whatever the
// calling thread had set up (a GUI may ignore SIGPIPE, a worker may block signals).
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    ::posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr); }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { ::posix_spawn_file_actions_init(&actions); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
};

struct Spawned {
  pid_t pid = -1;
  UniqueFd out;
  UniqueFd err;
};

// Starts the launcher with the arguments, without a shell. Standard output and error
// go to fresh pipes; standard input is /dev/null or, for the recorder, inherited.
Result<Spawned> spawn_launcher(const std::vector<std::string>& args, bool stdin_at_eof) {
  auto launcher = find_python_launcher();
  if (!launcher) return error("program not found");

  auto out = make_pipe();
  if (!out) return out.take_error();
  auto err = make_pipe();
  if (!err) return err.take_error();

  FileActions files;
  if (stdin_at_eof) ::posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&files.actions, out->write_end.get(), 1);
  ::posix_spawn_file_actions_adddup2(&files.actions, err->write_end.get(), 2);
  SpawnAttributes attributes;

  std::string program = launcher->string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(program.data());
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &files.actions, &attributes.attr, argv.data(), environ);
  if (rc != 0) return error(system_reason(rc));
  // Only the child may hold the write ends, or the pipes never report end of file.
  out->write_end.reset();
  err->write_end.reset();
  return Spawned{pid, std::move(out->read_end), std::move(err->read_end)};
}

// Reads both pipes until both are closed, whichever the process fills first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buffer[1 << 16];
  while (open_count > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open_count;
      }
    }
  }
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
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// The mkdtemp folder of this process, removed again when the process exits.
class FallbackFolder {
 public:
  Result<fs::path> get(const fs::path& base) {
    std::lock_guard lock(mutex_);
    if (!folder_.empty() && base_ == base && is_private_folder(folder_)) return folder_;
    std::string pattern = (base / "velunda-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return error(system_reason(errno));
    remove_folder();
    base_ = base;
    folder_ = pattern;
    return folder_;
  }
  ~FallbackFolder() { remove_folder(); }

 private:
  void remove_folder() noexcept {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    folder_.clear();
  }
  std::mutex mutex_;
  fs::path base_;
  fs::path folder_;
};

FallbackFolder& fallback_folder() {
  static FallbackFolder folder;
  return folder;
}

// Length of the valid UTF-8 sequence at the start of `s`, or of its longest valid
// beginning (at least 1) when it is broken; `valid` tells which.
std::size_t utf8_sequence(std::string_view s, bool& valid) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  valid = false;
  if (lead < 0x80) {
    valid = true;
    return 1;
  }
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < length; ++i) {
    if (i >= s.size()) return i;
    unsigned char c = byte(i);
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return i;
  }
  valid = true;
  return length;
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

Result<PythonOutput> run_python(const std::vector<std::string>& args) {
  auto spawned = spawn_launcher(args, true);
  if (!spawned) return spawned.take_error();
  PythonOutput output;
  drain(spawned->out.get(), spawned->err.get(), output.stdout_bytes, output.stderr_bytes);
  spawned->out.reset();
  spawned->err.reset();
  std::tie(output.exit_code, output.term_signal) = reap(spawned->pid);
  return output;
}

Result<std::unique_ptr<PythonProcess>> start_python(const std::vector<std::string>& args) {
  auto spawned = spawn_launcher(args, false);
  if (!spawned) return spawned.take_error();
  return std::unique_ptr<PythonProcess>(std::make_unique<SpawnedProcess>(std::move(*spawned)));
}

Result<std::filesystem::path> private_temp_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && is_private_folder(runtime)) {
    fs::path folder = fs::path(runtime) / "velunda";
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
      if (is_private_folder(folder)) return folder;
    }
  }
  // No usable runtime folder: a fresh private folder in the shared one, never a fixed name.
  const char* tmpdir = std::getenv("TMPDIR");
  fs::path base = (tmpdir != nullptr && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
  return fallback_folder().get(base);
}

Result<std::filesystem::path> write_temp_script(const std::string& file_name, std::string_view text) {
  auto folder = private_temp_folder();
  if (!folder) return folder.take_error();
  fs::path path = *folder / file_name;
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return error(system_reason(errno));
  if (auto written = write_all(fd.get(), text); !written) return written.take_error();
  if (::close(fd.release()) != 0) return error(system_reason(errno));
  return path;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    bool valid = false;
    std::size_t n = utf8_sequence(bytes, valid);
    if (valid) {
      out.append(bytes.substr(0, n));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    bytes.remove_prefix(n);
  }
  return out;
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
  // The two runs overlap: this answer blocks the window's event thread, and the import
  // test alone costs a full interpreter start. The import test counts only when the
  // version run started, so the answers are those of two runs in a row.
  auto import_test = std::async(std::launch::async, [] { return run_python({"-c", "import pevrin_windows"}); });
  auto version = run_python({"--version"});
  auto imported = import_test.get();
  Json info = Json::object();
  info["available"] = version.ok();
  info["pevrin_installed"] = version.ok() && imported.ok() && imported->exit_code == 0;
  return info;
}

}  // namespace velunda
