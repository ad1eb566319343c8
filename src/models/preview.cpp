#include "models/preview.hpp"

#include <algorithm>
#include <array>

#include "models/codegen.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

// The names the steps' code and the epilogue use: `data` for the data steps, `time` for
// waits, `io` for the epilogue. The desktop-input names are not imported, since no input
// step runs here, and neither is anything that only the playback program would use.
constexpr std::string_view prologue =
    "from pevrin_windows import data\n"
    "import time\n"
    "import io\n"
    "\n";

constexpr std::array<std::string_view, 3> input_steps = {"click", "keypress", "typetext"};

bool is_input_step(const Json& action) {
  if (!action.is_object()) return false;
  auto type = action.find("type");
  return type != action.end() && type->is_string() &&
         std::find(input_steps.begin(), input_steps.end(), type->get_ref<const std::string&>()) != input_steps.end();
}

// Removes input steps from a nested action list, at every depth. Elements that are not
// actions stay, so a list the code generator would refuse is still refused.
void drop_input_steps(Json& list) {
  if (!list.is_array()) return;
  Json kept = Json::array();
  for (auto& element : list) {
    if (is_input_step(element)) continue;
    if (element.is_object()) {
      auto nested = element.find("actions");
      if (nested != element.end()) drop_input_steps(*nested);
    }
    kept.push_back(std::move(element));
  }
  list = std::move(kept);
}

void append_epilogue(std::string& program, std::string_view var_name) {
  auto line = [&](std::initializer_list<std::string_view> parts) {
    for (auto part : parts) program.append(part);
    program.push_back('\n');
  };
  line({});
  line({"# Export dataframe for preview"});
  line({"if '", var_name, "' in locals():"});
  line({"    output = io.StringIO()"});
  line({"    ", var_name, ".to_csv(output, index=False)"});
  line({"    print('__DATAFRAME_START__')"});
  line({"    print(output.getvalue())"});
  line({"    print('__DATAFRAME_END__')"});
  line({"else:"});
  line({"    print('__ERROR__Dataframe \"", var_name, "\" not found')"});
}

// One line of the output and where the next one starts.
struct Line {
  std::string_view text;  // without its line feed and the carriage return before it
  std::size_t start;
  std::size_t next;
};

Line line_at(std::string_view output, std::size_t start) {
  std::size_t end = output.find('\n', start);
  std::size_t next = end == std::string_view::npos ? output.size() : end + 1;
  if (end == std::string_view::npos) end = output.size();
  std::string_view text = output.substr(start, end - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return {text, start, next};
}

// The text after the error marker, up to the next marker on the same line.
std::string error_text(std::string_view line) {
  std::string_view rest = line.substr(preview_error_marker.size());
  return std::string(rest.substr(0, rest.find(preview_error_marker)));
}

// Start of the last line after `from` that is the end marker, or npos.
std::size_t last_end_marker_line(std::string_view output, std::size_t from) {
  std::size_t at = output.size();
  while (at > from) {
    std::size_t found = output.rfind(preview_end_marker, at - 1);
    if (found == std::string_view::npos || found < from) return std::string_view::npos;
    if (found == 0 || output[found - 1] == '\n') {
      if (line_at(output, found).text == preview_end_marker) return found;
    }
    if (found == 0) return std::string_view::npos;
    at = found;
  }
  return std::string_view::npos;
}

}  // namespace

std::string preview_program(const std::vector<Action>& actions, std::uint64_t step_index, std::string_view var_name) {
  std::string program(prologue);
  std::size_t count =
      actions.empty() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(step_index, actions.size() - 1)) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    const Action& action = actions[i];
    if (std::find(input_steps.begin(), input_steps.end(), action.action_type) != input_steps.end()) continue;
    auto nested = action.fields.find("actions");
    if (nested == action.fields.end()) {
      program += generate_action_code(action);
    } else {
      Action trimmed = action;
      drop_input_steps(trimmed.fields["actions"]);
      program += generate_action_code(trimmed);
    }
    program.push_back('\n');
  }
  append_epilogue(program, var_name);
  return python_source_text(std::move(program));
}

Result<std::string_view> preview_table_text(std::string_view output) {
  std::size_t table_start = std::string_view::npos;
  for (std::size_t at = 0; at < output.size();) {
    Line line = line_at(output, at);
    if (line.text == preview_start_marker) {
      table_start = line.next;
      break;
    }
    if (line.text.starts_with(preview_error_marker)) return error(error_text(line.text));
    at = line.next;
  }
  if (table_start == std::string_view::npos) return error("Dataframe start marker not found");
  std::size_t table_end = last_end_marker_line(output, table_start);
  if (table_end == std::string_view::npos) return error("Dataframe end marker not found");
  return trim_white_space(output.substr(table_start, table_end - table_start));
}

Result<Table> read_preview_output(std::string_view output) {
  auto text = preview_table_text(output);
  if (!text) return text.take_error();
  return read_csv_table(*text);
}

}  // namespace velunda
