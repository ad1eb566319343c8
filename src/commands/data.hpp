#pragma once
// Data files read directly (CSV, JSON) and the step preview, which runs Python.
#include <cstdint>
#include <string>
#include <vector>

#include "models/result.hpp"
#include "models/script.hpp"
#include "models/table.hpp"

namespace velunda {

// How a CSV file is read, as its Read CSV step names it. "auto" detects, as the step does
// when it runs: UTF-8 (a byte-order mark dropped), else Windows-1252; the separator from
// the first lines. The defaults are plain UTF-8 and a comma.
struct CsvOptions {
  std::string encoding = "utf-8";
  std::string delimiter = ",";
};

// The file's rows, the header's names made unique as the generated program sees them.
Result<Table> load_csv_data(const std::string& path, const CsvOptions& options = {});
// The header's names; only as much of the file is read as the header takes.
Result<std::vector<std::string>> detect_csv_columns(const std::string& path, const CsvOptions& options = {});
Result<Json> load_json_data(const std::string& path);
Result<Table> execute_until_step(const std::vector<Action>& actions, std::uint64_t step_index,
                                 const std::string& var_name);

}  // namespace velunda
