#pragma once
// The private folder that the programs of runs are written to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "models/result.hpp"

namespace velunda {

// The folder for our temporary scripts: private to this user (mode 0700). It is
// $XDG_RUNTIME_DIR/velunda when XDG_RUNTIME_DIR is an absolute folder owned by us with
// mode 0700; otherwise a folder made by mkdtemp under TMPDIR (or /tmp), made once per
// process and removed when the process exits.
Result<std::filesystem::path> private_temp_folder();

// Writes the script text into the private temporary folder under `file_name` (create
// or truncate, UTF-8 as given, never through a symbolic link) and answers its full path.
// The error is the system's reason; callers add their own prefix.
Result<std::filesystem::path> write_temp_script(const std::string& file_name, std::string_view text);

// For the clean-up of what earlier processes left behind, and of our own at exit.

// A folder we may keep scripts in: a real folder (not a link), ours, closed to others.
bool is_private_folder(const std::filesystem::path& path);
// The fallback folders are named this and six characters of mkdtemp's.
inline constexpr std::string_view fallback_prefix = "velunda-";
// The shared folder the fallback folders are made in.
std::filesystem::path fallback_base();
// $XDG_RUNTIME_DIR/velunda, made when missing, if the runtime folder is usable.
std::optional<std::filesystem::path> runtime_folder();
// Removes this process's fallback folder now, when it has one.
void remove_own_fallback_folder() noexcept;

}  // namespace velunda
