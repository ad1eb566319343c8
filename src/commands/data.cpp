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

namespace {

constexpr const char* not_utf8 = "stream did not contain valid UTF-8";

bool is_named(std::string_view value, std::initializer_list<std::string_view> names) {
  std::string lowered;
  for (char c : trim_white_space(value)) lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  for (auto name : names)
    if (lowered == name) return true;
  return false;
}

bool is_auto(std::string_view value) { return is_named(value, {"", "auto"}); }

// The file's bytes as UTF-8 text in the encoding named. UTF-8 bytes become the text in
// place: a large file is never held twice.
Result<std::string> decode_csv(std::string bytes, std::string_view encoding) {
  bool utf8 = is_named(encoding, {"utf-8", "utf8", "utf-8-sig", "utf_8"});
  if (utf8 || is_auto(encoding)) {
    std::size_t mark = bytes.size() - drop_byte_order_mark(bytes).size();
    if (is_valid_utf8(std::string_view(bytes).substr(mark))) {
      bytes.erase(0, mark);
      return bytes;
    }
    if (utf8) return error(not_utf8);
    return decode_single_byte(bytes, true);
  }
  if (is_named(encoding, {"latin-1", "latin1", "iso-8859-1", "iso8859-1"})) return decode_single_byte(bytes, false);
  if (is_named(encoding, {"cp1252", "windows-1252"})) return decode_single_byte(bytes, true);
  return error("unknown encoding " + std::string(encoding));
}

Result<char> separator_of(std::string_view delimiter, std::string_view text) {
  if (is_auto(delimiter)) return detect_separator(text);
  if (delimiter.size() == 1) return delimiter.front();
  if (is_named(delimiter, {"\\t", "tab"})) return '\t';
  if (is_named(delimiter, {"comma"})) return ',';
  if (is_named(delimiter, {"semicolon"})) return ';';
  if (is_named(delimiter, {"pipe"})) return '|';
  return error("unknown delimiter " + std::string(delimiter));
}

// The start of the file up to the end of its first record (the whole file when that
// record does not end): a header never needs the rest of a file of millions of lines.
Result<std::string> read_first_record(const std::string& path) {
  // A line feed outside quotes is where a record may end; the reader confirms it, so the
  // scan goes through each byte once however long the header is.
  std::size_t scanned = 0;
  bool quoted = false;
  std::size_t end = std::string::npos;
  auto enough = [&](std::string_view bytes) {
    for (; scanned < bytes.size(); ++scanned) {
      char c = bytes[scanned];
      if (c == '"') quoted = !quoted;
      if (c != '\n' || quoted) continue;
      // Any separator will do here: only the record's end matters, and a line feed inside
      // quotes belongs to a cell whatever separates the cells.
      CsvReader reader(bytes.substr(0, scanned + 1));
      std::vector<std::string> row;
      if (reader.next_record(row) && reader.position() == scanned + 1) {
        end = scanned + 1;
        return true;
      }
    }
    return false;
  };
  auto bytes = read_file_until(path, enough);
  if (bytes && end != std::string::npos) bytes->resize(end);
  return bytes;
}

}  // namespace

namespace {

// The file's text and its separator, or the error that ends its reading.
Result<std::pair<std::string, char>> read_csv_text(const std::string& path, const CsvOptions& options) {
  auto bytes = read_file(path, false);
  if (!bytes) return error("Failed to read CSV: " + bytes.error());
  auto text = decode_csv(std::move(*bytes), options.encoding);
  if (!text) return error("Failed to read CSV: " + text.error());
  auto separator = separator_of(options.delimiter, *text);
  if (!separator) return error("Failed to read CSV: " + separator.error());
  return std::pair{std::move(*text), *separator};
}

}  // namespace

Result<Table> load_csv_data(const std::string& path, const CsvOptions& options) {
  auto read = read_csv_text(path, options);
  if (!read) return read.take_error();
  Table table = read_csv_table(read->first, read->second);
  if (!table.empty()) make_names_unique(table.front());
  return table;
}

Result<void> write_csv_data_json(std::string& out, const std::string& path, const CsvOptions& options) {
  auto read = read_csv_text(path, options);
  if (!read) return read.take_error();
  write_csv_json(out, read->first, read->second, true);
  return {};
}

Result<std::vector<std::string>> detect_csv_columns(const std::string& path, const CsvOptions& options) {
  auto bytes = read_first_record(path);
  if (!bytes) return error("Failed to read CSV: " + bytes.error());
  auto text = decode_csv(std::move(*bytes), options.encoding);
  if (!text) return error("Failed to read CSV: " + text.error());
  auto separator = separator_of(options.delimiter, *text);
  if (!separator) return error("Failed to read CSV: " + separator.error());
  CsvReader reader(*text, *separator);
  std::vector<std::string> header;
  if (!reader.next_record(header)) return error("CSV file is empty");
  make_names_unique(header);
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

namespace {

// Runs the preview program and answers its standard output as UTF-8 text.
Result<std::string> run_preview(const std::vector<Action>& actions, std::uint64_t step_index,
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
  // Valid output, the usual case, is kept as it is rather than copied.
  if (is_valid_utf8(output->stdout_bytes)) return std::move(output->stdout_bytes);
  return decode_utf8_lossy(output->stdout_bytes);
}

}  // namespace

Result<Table> execute_until_step(const std::vector<Action>& actions, std::uint64_t step_index,
                                 const std::string& var_name, const PreviewLimits& limits) {
  auto output = run_preview(actions, step_index, var_name, limits);
  if (!output) return output.take_error();
  return read_preview_output(*output);
}

Result<void> write_until_step_json(std::string& out, const std::vector<Action>& actions, std::uint64_t step_index,
                                   const std::string& var_name, const PreviewLimits& limits) {
  auto output = run_preview(actions, step_index, var_name, limits);
  if (!output) return output.take_error();
  auto table = preview_table_text(*output);
  if (!table) return table.take_error();
  write_csv_json(out, *table, ',', false);
  return {};
}

std::size_t stop_previews() { return running_previews().stop_all(); }

}  // namespace velunda
