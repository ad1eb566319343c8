// Data files read directly, and the step preview, which runs the steps up to the chosen
// one with Python and reads back the data frame they leave in a variable.
#include "commands/data.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "commands/file_io.hpp"
#include "commands/python_runner.hpp"
#include "models/json_io.hpp"
#include "models/preview.hpp"

namespace velunda {
namespace {

constexpr const char* preview_file_name = "pevrin_preview.py";

// Writes the preview script, telling a file that cannot be created from one that cannot
// be written. A script that could not be written whole is removed again.
Result<void> write_preview_script(const std::filesystem::path& path, std::string_view program) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return error("Failed to create temp script: " + system_reason(errno));
  int write_error = 0;
  while (!program.empty()) {
    ssize_t n = ::write(fd, program.data(), program.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      write_error = errno;
      break;
    }
    program.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && write_error == 0) write_error = errno;
  if (write_error != 0) {
    ::unlink(path.c_str());
    return error("Failed to write temp script: " + system_reason(write_error));
  }
  return {};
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
                                 const std::string& var_name) {
  std::string program = preview_program(actions, step_index, var_name);
  auto folder = private_temp_folder();
  if (!folder) return error("Failed to create temp script: " + folder.error());
  std::filesystem::path script = *folder / preview_file_name;

  if (auto written = write_preview_script(script, program); !written) return written.take_error();
  auto output = run_python({script.string()});
  // Removed whatever the outcome, also when Python could not be started: nothing of a
  // preview stays behind.
  ::unlink(script.c_str());
  if (!output) return error("Failed to execute Python: " + output.error());
  if (output->exit_code != 0) return error("Python execution failed: " + failure_text(*output));
  return read_preview_output(decode_utf8_lossy(output->stdout_bytes));
}

}  // namespace velunda
