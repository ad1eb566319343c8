#pragma once
#include <optional>
#include <string>

#include "models/result.hpp"

namespace velunda {

Result<std::string> select_file(const std::optional<std::string>& filter_name,
                                const std::optional<std::string>& extensions);
Result<std::string> select_folder();
Result<std::string> save_file_dialog(const std::optional<std::string>& default_name,
                                     const std::optional<std::string>& filter_name,
                                     const std::optional<std::string>& extensions);

}  // namespace velunda
