#include "commands/run_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "commands/file_io.hpp"
#include "commands/private_temp.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

// The run files of this process, for remove_own_temp_files.
struct OwnRunFiles {
  std::mutex mutex;
  std::set<fs::path> paths;
};
OwnRunFiles& own_run_files() {
  static auto* files = new OwnRunFiles();  // never destroyed: used up to _Exit
  return *files;
}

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

void remove_own_temp_files() noexcept {
  {
    auto& own = own_run_files();
    std::lock_guard lock(own.mutex);
    for (const auto& path : own.paths) ::unlink(path.c_str());
  }
  remove_own_fallback_folder();
}

}  // namespace velunda
