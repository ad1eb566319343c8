#include "commands/user_folders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "commands/file_io.hpp"

namespace velunda {

std::filesystem::path home_folder() {
  if (const char* env = std::getenv("HOME"); env && *env) return env;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return ".";
}

std::filesystem::path default_scripts_folder() { return home_folder() / "Documents" / "Velunda" / "Scripts"; }

std::filesystem::path state_folder() {
  // A relative value is not a valid state home and is ignored, as the base-directory rules say.
  if (const char* env = std::getenv("XDG_STATE_HOME"); env && *env == '/')
    return std::filesystem::path(env) / "velunda";
  return home_folder() / ".local" / "state" / "velunda";
}

Result<void> ensure_private_folder(const std::filesystem::path& folder) {
  // Each missing component is made private; existing parents are left as they are.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return error(system_reason(errno));
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return error(system_reason(errno));
  if (!S_ISDIR(st.st_mode)) return error(folder.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return error(folder.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return error(system_reason(errno));
  return {};
}

}  // namespace velunda
