// Data files read directly, and the step preview, which runs the steps up to the chosen
// one with Python and reads back the data frame they leave in a variable.
#include "commands/data.hpp"

#include <algorithm>

#include "commands/file_io.hpp"
#include "commands/python_runner.hpp"
#include "models/json_reader.hpp"
#include "models/preview.hpp"
#include "models/text.hpp"
#include "models/values.hpp"

namespace velunda {
namespace {

constexpr const char* preview_file_stem = "pevrin_preview";

RunningRuns& running_previews() {
  static RunningRuns runs;
  return runs;
}

std::string seconds_text(std::chrono::milliseconds time) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(time).count()) + " s";
}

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
                                 const std::string& var_name, const PreviewLimits& limits) {
  if (auto name = check_data_frame_name(var_name); !name) return name.take_error();
  std::size_t count =
      actions.empty() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(step_index, actions.size() - 1)) + 1;
  if (auto checked = check_action_values({actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(count)});
      !checked)
    return checked.take_error();
  std::string program = preview_program(actions, step_index, var_name);
  // Each preview has a file of its own: several may run at once, in this process and in
  // others. The file goes whatever the outcome, also when Python could not be started.
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to create temp script: " + folder.error());
  bool write_failed = false;
  auto script = RunFile::create(*folder, preview_file_stem, program, &write_failed);
  if (!script)
    return error((write_failed ? "Failed to write temp script: " : "Failed to create temp script: ") + script.error());
  RunningRuns::Entry entry(running_previews());
  RunOptions options;
  options.control = &entry.control();
  options.stdout_limit = limits.output_bytes;
  options.tail_bytes = limits.error_tail;
  options.time_limit = limits.time;
  auto output = run_python({script->path().string()}, options);
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->stdout_overflow) return error("Preview output too large");
  if (output->timed_out)
    return error("Preview stopped: it ran longer than its time limit (" + seconds_text(limits.time) + ")");
  if (entry.control().stopped()) return error("Preview stopped");
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  return read_preview_output(decode_utf8_lossy(output->stdout_bytes));
}

std::size_t stop_previews() { return running_previews().stop_all(); }

}  // namespace velunda
