#pragma once
// Data files read directly (CSV, JSON) and the step preview, which runs Python.
#include <cstdint>
#include <string>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"
#include "models/table.hpp"

namespace velunda {

Result<Table> load_csv_data(const std::string& path);
Result<std::vector<std::string>> detect_csv_columns(const std::string& path);
Result<Json> load_json_data(const std::string& path);
Result<Table> execute_until_step(const std::vector<Action>& actions, std::uint64_t step_index,
                                 const std::string& var_name);

}  // namespace velunda
