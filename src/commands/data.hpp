#pragma once
// Data files read directly (CSV, JSON) and the step preview, which runs Python.
#include <chrono>
#include <cstddef>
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
// The compact JSON text of load_csv_data's rows, appended to `out` as the file is read,
// without holding the rows; the same errors.
Result<void> write_csv_data_json(std::string& out, const std::string& path, const CsvOptions& options = {});
// The header's names; only as much of the file is read as the header takes.
Result<std::vector<std::string>> detect_csv_columns(const std::string& path, const CsvOptions& options = {});
Result<Json> load_json_data(const std::string& path);
// The bounds of one preview run.
struct PreviewLimits {
  // Standard output past this ends the run with "Preview output too large": far more than
  // any table a person looks through (a million rows of sixty characters), and far less
  // than what would strain the application's memory.
  std::size_t output_bytes = std::size_t{64} << 20;
  // What is kept of standard error: the end of a traceback, for the error text.
  std::size_t error_tail = std::size_t{64} << 10;
  // A preview still running after this long is ended with an error that says so.
  std::chrono::milliseconds time{std::chrono::minutes(2)};
};

// Runs the steps up to `step_index` and reads back the table `var_name` holds. The run
// can be ended from any thread by stop_previews().
Result<Table> execute_until_step(const std::vector<Action>& actions, std::uint64_t step_index,
                                 const std::string& var_name, const PreviewLimits& limits = {});

// The compact JSON text of execute_until_step's table, appended to `out` as the output is
// read, without holding the table; the same errors.
Result<void> write_until_step_json(std::string& out, const std::vector<Action>& actions, std::uint64_t step_index,
                                   const std::string& var_name, const PreviewLimits& limits = {});

// Ends every preview under way (each answers "Preview stopped"); answers how many.
std::size_t stop_previews();

}  // namespace velunda
