/*
 * Declares three dialog commands, each answering with a string or an error, and the builders of
 * the scripts they run; the commands take optional arguments where the builders take plain text,
 * so a missing value must be settled before a script is built.
 */
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "models/result.hpp"

namespace velunda {

Result<std::string> select_file(const std::optional<std::string>& filter_name,
                                const std::optional<std::string>& extensions);
Result<std::string> select_folder();
Result<std::string> save_file_dialog(const std::optional<std::string>& default_name,
                                     const std::optional<std::string>& filter_name,
                                     const std::optional<std::string>& extensions);

// The inline scripts the three commands run (defaults already applied).
std::string select_file_script(std::string_view filter_name, std::string_view extensions);
std::string select_folder_script();
std::string save_file_dialog_script(std::string_view default_name, std::string_view filter_name,
                                    std::string_view extensions);

}  // namespace velunda
