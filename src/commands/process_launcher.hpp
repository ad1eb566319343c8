#pragma once
// Where this program and the `py` launcher it runs are.
#include <filesystem>
#include <optional>

namespace velunda {

// The folder of the running executable, read from the kernel rather than argv[0].
std::optional<std::filesystem::path> executable_folder();

// `py` in the executable's own folder, then in each folder of PATH; never the current folder.
std::optional<std::filesystem::path> find_python_launcher();

}  // namespace velunda
