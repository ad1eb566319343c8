#include "commands/private_temp.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "commands/file_io.hpp"
#include "commands/unique_fd.hpp"

namespace velunda {

namespace fs = std::filesystem;

bool is_private_folder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

namespace {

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

FallbackFolder& fallback_folder() {
  static FallbackFolder folder;
  return folder;
}

}  // namespace

fs::path fallback_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  return (tmpdir != nullptr && tmpdir[0] == '/') ? fs::path(tmpdir) : fs::path("/tmp");
}

std::optional<fs::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/' || !is_private_folder(runtime)) return std::nullopt;
  fs::path folder = fs::path(runtime) / "velunda";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

void remove_own_fallback_folder() noexcept { fallback_folder().remove(); }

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

}  // namespace velunda
