#pragma once
// The user's own folders: home, the default scripts folder, the application's state folder.
#include <filesystem>

#include "models/result.hpp"

namespace velunda {

// $HOME, else the password database's home folder, else ".".
std::filesystem::path home_folder();

// ~/Documents/Velunda/Scripts (not made here).
std::filesystem::path default_scripts_folder();

// $XDG_STATE_HOME/velunda when that is an absolute path, else ~/.local/state/velunda.
std::filesystem::path state_folder();

// Makes `folder` and any missing parents with mode 0700, and checks that it is a real folder
// of this user that nobody else can read; an existing one that others could read is made
// private. Fails with the system's reason, or a sentence that says what is wrong.
Result<void> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace velunda
