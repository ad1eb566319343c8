/*
 * Finds the folder this program runs from and, with it, the `py` to start: one beside the
 * executable wins over any in PATH, whose folders are tried in order.
 */
#include "commands/process_launcher.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace velunda {
namespace {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  // Folders can pass X_OK too, so the regular-file test is needed; stat follows links, so a link
  // to a program counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

std::optional<std::filesystem::path> find_python_launcher() {
  if (auto folder = executable_folder(); folder && is_executable_file(*folder / "py")) return *folder / "py";
  const char* path_variable = std::getenv("PATH");
  if (path_variable == nullptr) return std::nullopt;
  std::string_view rest(path_variable);
  while (true) {
    std::size_t colon = rest.find(':');
    // When no colon is left, npos makes substr take all the rest, so the last entry is still tried
    // before the loop ends.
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

}  // namespace velunda
