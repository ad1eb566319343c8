#include "commands/stale_run_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/private_temp.hpp"
#include "commands/run_files.hpp"
#include "commands/unique_fd.hpp"

namespace velunda {
namespace {

namespace fs = std::filesystem;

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

}  // namespace velunda
