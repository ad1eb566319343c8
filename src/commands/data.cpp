// Data files read directly, and the step preview, which runs the steps up to the chosen
// one with Python and reads back the data frame they leave in a variable.
#include "commands/data.hpp"

#include "commands/file_io.hpp"
#include "commands/python_runner.hpp"
#include "models/json_reader.hpp"
#include "models/preview.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

constexpr const char* preview_file_stem = "pevrin_preview";

}  // namespace

Result<Table> load_csv_data(const std::string& path) {
  auto text = read_file(path);
  if (!text) return error("Failed to read CSV: " + text.error());
  return read_csv_table(drop_byte_order_mark(*text));
}

Result<std::vector<std::string>> detect_csv_columns(const std::string& path) {
  auto text = read_file(path);
  if (!text) return error("Failed to read CSV: " + text.error());
  CsvReader reader(drop_byte_order_mark(*text));
  std::vector<std::string> header;
  if (!reader.next_record(header)) return error("CSV file is empty");
  std::erase_if(header, [](const std::string& name) { return name.empty(); });
  return header;
}

Result<Json> load_json_data(const std::string& path) {
  auto text = read_file(path);
  if (!text) return error("Failed to read JSON: " + text.error());
  auto value = parse_json_text(*text);
  if (!value) return error("Failed to parse JSON: " + value.error());
  return std::move(*value);
}

Result<Table> execute_until_step(const std::vector<Action>& actions, std::uint64_t step_index,
                                 const std::string& var_name) {
  std::string program = preview_program(actions, step_index, var_name);
  // Each preview has a file of its own: several may run at once, in this process and in
  // others. The file goes whatever the outcome, also when Python could not be started.
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to create temp script: " + folder.error());
  bool write_failed = false;
  auto script = RunFile::create(*folder, preview_file_stem, program, &write_failed);
  if (!script)
    return error((write_failed ? "Failed to write temp script: " : "Failed to create temp script: ") + script.error());
  auto output = run_python({script->path().string()});
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  return read_preview_output(decode_utf8_lossy(output->stdout_bytes));
}

}  // namespace velunda
