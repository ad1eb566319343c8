// Actions to Python text. Values land in the template in one left-to-right pass over
// the template, so a value that itself holds "{name}" is never substituted again.
// A value placed between the template's quotes becomes a Python string-literal body,
// so the program receives exactly the user's text.
#include "models/codegen.hpp"

#include <cctype>
#include <cstdio>
#include <optional>

#include "models/catalog.hpp"
#include "models/template_places.hpp"
#include "models/text.hpp"
#include "models/values.hpp"

namespace velunda {
namespace {

constexpr std::string_view nested_marker = "    pass  # Add actions here";

// Inside a row loop, "{city}" in a quoted text reads that row's value when the program
// runs: the literal is split around it ('Hello ' + str(row['city']) + ''). A name is
// one or more characters other than braces and line feeds; each character is looked
// at a bounded number of times, so a text of many "{" costs no more than plain text.
std::string row_literal_body(std::string_view text) {
  std::string out;
  std::size_t pos = 0;  // start of the text not yet written
  std::size_t open = text.find('{');
  while (open != std::string_view::npos) {
    std::size_t end = text.find_first_of("{}\n", open + 1);
    if (end == std::string_view::npos) break;
    if (text[end] == '{') {  // this "{" opens nothing; the next one may
      open = end;
      continue;
    }
    if (text[end] == '}' && end > open + 1) {
      out += python_literal_body(text.substr(pos, open - pos));
      out += "' + str(row['" + python_literal_body(text.substr(open + 1, end - open - 1)) + "']) + '";
      pos = end + 1;
    }
    open = text.find('{', end + 1);
  }
  out += python_literal_body(text.substr(pos));
  return out;
}

// Each line of `text` after the first continues the comment that `prefix` opened. A NUL,
// which Python refuses anywhere in a source file, becomes U+FFFD.
std::string comment_lines(std::string_view text, std::string_view prefix) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') {
      out += "\xEF\xBF\xBD";
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
      out += prefix;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A value's text at its place, by its field's kind (the value fits the kind: the caller
// has checked).
std::optional<std::string> render_value(const Json& value, FieldKind kind, Place place, bool in_row_loop) {
  auto quoted = [&](std::string_view s) { return in_row_loop ? row_literal_body(s) : python_literal_body(s); };
  switch (kind) {
    case FieldKind::number: return number_value(value);
    case FieldKind::name: return value.get<std::string>();
    case FieldKind::code: return text_value(value);
    case FieldKind::list: {
      std::string out;
      for (const auto& item : list_value(value).value_or(std::vector<std::string>{})) {
        if (!out.empty()) out += ", ";
        out += "'" + quoted(item) + "'";
      }
      return out;
    }
    case FieldKind::picture: return value.get<std::string>();  // base64: nothing in it needs escaping
    case FieldKind::text: break;
  }
  std::string text = text_value(value).value_or(std::string());
  if (place == Place::comment) return comment_lines(text, "# ");
  if (place == Place::quoted) return quoted(text);
  // A text placed anywhere else is written as a whole string literal, never as code.
  return "'" + quoted(text) + "'";
}

// The optional keyword arguments: removed when absent, empty or (except the sheet name)
// "auto"; otherwise the value's text as a string literal.
std::string optional_argument(const Json& fields, std::string_view key) {
  auto it = fields.find(std::string(key));
  if (it == fields.end()) return std::string();
  std::string value = text_value(*it).value_or(std::string());
  if (value.empty() || (value == "auto" && key != "sheet_name")) return std::string();
  return ", " + std::string(key) + "='" + python_literal_body(value) + "'";
}

const FieldInfo* find_field(const OperationInfo& operation, std::string_view key) {
  for (const auto& field : operation.fields)
    if (field.name == key) return &field;
  return nullptr;
}

std::string fill_template(const OperationInfo& operation, std::string_view tpl, const Json& fields, bool in_row_loop) {
  std::string out;
  out.reserve(tpl.size() + 32);
  std::size_t pos = 0;
  while (pos < tpl.size()) {
    std::size_t open = tpl.find('{', pos);
    if (open == std::string_view::npos) break;
    std::size_t close = tpl.find('}', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view key = tpl.substr(open + 1, close - open - 1);
    out.append(tpl.substr(pos, open - pos));
    pos = close + 1;
    std::optional<std::string> replacement;
    if (is_optional_argument(key)) {
      replacement = optional_argument(fields, key);
    } else if (auto it = fields.find(std::string(key)); it != fields.end()) {
      // The template's own placeholders are all catalog fields; any other stays as it is.
      if (const FieldInfo* field = find_field(operation, key))
        replacement = render_value(*it, field->kind, placeholder_place(tpl, open, close), in_row_loop);
    }
    out += replacement ? *replacement : std::string(tpl.substr(open, close - open + 1));
  }
  out.append(tpl.substr(pos));
  return out;
}

// Follows Python's string literals through one line: `quote` is the open string's quote
// ("'", "\"", three of either) or empty, before the line and after it. A one-quote string
// ends with its line unless a backslash continues it; a "#" outside strings ends the scan.
void follow_strings(std::string_view line, std::string& quote) {
  std::size_t i = 0;
  bool continued = false;
  while (i < line.size()) {
    char c = line[i];
    if (!quote.empty()) {
      if (c == '\\') {
        continued = i + 1 == line.size();
        i += 2;
      } else if (line.substr(i).starts_with(quote)) {
        i += quote.size();
        quote.clear();
      } else {
        ++i;
      }
      continue;
    }
    if (c == '#') break;
    if (c == '\'' || c == '"') {
      quote.assign(line.substr(i).starts_with(std::string(3, c)) ? 3 : 1, c);
      i += quote.size();
    } else {
      ++i;
    }
  }
  if (quote.size() == 1 && !continued) quote.clear();
}

// Appends each line of `text` after `indent`. A line that continues a string literal is the
// string's own text: it goes in as it is, without the indent, and is kept when empty.
void append_lines(std::string_view text, std::string_view indent, bool keep_empty, std::string& out, bool& first) {
  std::size_t start = 0;
  std::string quote;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r' && end != std::string_view::npos) line.remove_suffix(1);
    bool in_string = !quote.empty();
    follow_strings(line, quote);
    if (keep_empty || in_string || !line.empty()) {
      if (!first) out.push_back('\n');
      first = false;
      if (!in_string) out += indent;
      out += line;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string generate(const Action& action, bool in_row_loop, std::string_view step);

// Whether some line of `block` holds more than white space and a comment.
bool holds_statement(std::string_view block) {
  std::size_t start = 0;
  while (start < block.size()) {
    std::size_t end = block.find('\n', start);
    std::string_view line = block.substr(start, end == std::string_view::npos ? end : end - start);
    std::size_t text = line.find_first_not_of(" \t\r\f\v");
    if (text != std::string_view::npos && line[text] != '#') return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The nested actions' lines, each four spaces deeper; nullopt keeps the marker line
// (no list, a list that does not read as actions, or an empty one).
std::optional<std::string> nested_block(const Json& fields, bool in_row_loop, std::string_view step) {
  auto it = fields.find("actions");
  if (it == fields.end()) return std::nullopt;
  auto nested = actions_from_json(*it);
  if (!nested || nested->empty()) return std::nullopt;
  std::string block;
  bool first = true;
  for (std::size_t i = 0; i < nested->size(); ++i) {
    std::string label = step.empty() ? std::string() : std::string(step) + "." + std::to_string(i + 1);
    append_lines(generate((*nested)[i], in_row_loop, label), "    ", false, block, first);
  }
  while (!block.empty() && std::isspace(static_cast<unsigned char>(block.back()))) block.pop_back();
  // A body of comments and blank lines alone is no body to Python.
  if (!holds_statement(block)) block += block.empty() ? "    pass" : "\n    pass";
  return block;
}

// A Click that holds a picture of its target clicks where the picture is found on the
// screen; the recorded position and the step's number go along for when it is not.
// Without a picture (older scripts, steps typed by hand) it stays the plain click.
std::optional<std::string> picture_click(const OperationInfo& operation, const Action& action, std::string_view step,
                                         bool in_row_loop) {
  if (action.action_type != "click") return std::nullopt;
  auto image = action.fields.find("image");
  if (image == action.fields.end() || !image->is_string() || image->get_ref<const std::string&>().empty())
    return std::nullopt;
  auto value = [&](std::string_view key, const char* absent) -> std::string {
    const FieldInfo* field = find_field(operation, key);
    auto it = action.fields.find(std::string(key));
    if (!field || it == action.fields.end()) return absent;
    return render_value(*it, field->kind, field->kind == FieldKind::number ? Place::plain : Place::quoted, in_row_loop)
        .value_or(absent);
  };
  return "click_picture('" + value("image", "") + "', " + value("x", "0") + ", " + value("y", "0") + ", button='" +
         value("button", "left") + "', fallback='" + value("fallback", "use recorded position") + "', step='" +
         python_literal_body(step) + "')";
}

std::string generate(const Action& action, bool in_row_loop, std::string_view step) {
  const OperationInfo* operation = find_operation(action.action_type);
  if (!operation) return "# Unknown operation: " + comment_lines(action.action_type, "# ");
  // A value that is not of its field's kind never reaches the program: the step becomes
  // a line that stops the program with what is wrong. Loading and playing refuse such a
  // step first; this keeps every program that is generated anyway safe and valid.
  if (auto misfit = misfit_field(*operation, action.fields))
    return "raise ValueError(" + python_string_literal(operation->name + ": " + *misfit) + ")";
  std::string_view tpl = operation->code_template;
  auto marker = operation->has_nested_actions ? tpl.find(nested_marker) : std::string_view::npos;
  if (marker != std::string_view::npos) {
    if (auto block = nested_block(action.fields, in_row_loop || action.action_type == "loop_rows", step))
      return fill_template(*operation, tpl.substr(0, marker), action.fields, in_row_loop) + *block +
             fill_template(*operation, tpl.substr(marker + nested_marker.size()), action.fields, in_row_loop);
  }
  if (auto call = picture_click(*operation, action, step, in_row_loop)) return *call;
  return fill_template(*operation, tpl, action.fields, in_row_loop);
}

}  // namespace

std::string generate_action_code(const Action& action, std::string_view step) { return generate(action, false, step); }

std::string python_source_text(std::string text) {
  // Python reads a source file as UTF-8 and refuses it whole at one bad sequence (a lone
  // surrogate from the page's text, say); replacing such sequences keeps it readable.
  if (is_valid_utf8(text)) return text;
  return decode_utf8_lossy(text);
}

namespace {

// Reports each top-level step, as it starts, to the editor that started the
// run. The descriptor's number comes in the environment; the program takes it
// out of both, so that processes it starts neither inherit the descriptor nor
// see a number that is not theirs. Without one (or when the editor has gone)
// reporting does nothing.
const std::string step_reporter =
    "import os as _velunda_os\n"
    "\n"
    "try:\n"
    "    _velunda_step_fd = int(_velunda_os.environ.pop('" +
    std::string(step_report_fd_variable) +
    "'))\n"
    "    _velunda_os.set_inheritable(_velunda_step_fd, False)\n"
    "except (KeyError, ValueError, OSError):\n"
    "    _velunda_step_fd = -1\n"
    "\n"
    "\n"
    "def _velunda_step(index):\n"
    "    if _velunda_step_fd >= 0:\n"
    "        try:\n"
    "            _velunda_os.write(_velunda_step_fd, b'%d\\n' % index)\n"
    "        except OSError:\n"
    "            pass\n"
    "\n";

// Whether a step, nested ones too, is a Click with a picture of its target.
bool uses_pictures(const std::vector<Action>& actions) {
  for (const auto& action : actions) {
    if (action.action_type == "click")
      if (auto image = action.fields.find("image");
          image != action.fields.end() && image->is_string() && !image->get_ref<const std::string&>().empty())
        return true;
    if (auto nested = action.fields.find("actions"); nested != action.fields.end())
      if (auto list = actions_from_json(*nested); list && uses_pictures(*list)) return true;
  }
  return false;
}

// A click whose target is not found says so in the playback's progress, on the same
// descriptor as the step reports, as a line that starts with "note ".
const std::string note_reporter =
    "from pevrin_windows import report_notes_to as _velunda_report_notes_to\n"
    "\n"
    "\n"
    "def _velunda_note(text):\n"
    "    if _velunda_step_fd >= 0:\n"
    "        try:\n"
    "            _velunda_os.write(_velunda_step_fd, ('note ' + ' '.join(text.splitlines()) + '\\n').encode('utf-8', "
    "'replace'))\n"
    "        except OSError:\n"
    "            pass\n"
    "\n"
    "\n"
    "_velunda_report_notes_to(_velunda_note)\n"
    "\n";

// The code of every custom step, nested ones too, one after another.
void collect_custom_code(const Json& actions, std::string& out) {
  if (!actions.is_array()) return;
  for (const auto& action : actions) {
    if (!action.is_object()) continue;
    auto type = action.find("type");
    auto code = action.find("code");
    if (type != action.end() && *type == "custom" && code != action.end() && code->is_string())
      out += code->get_ref<const std::string&>() + "\n";
    if (auto nested = action.find("actions"); nested != action.end()) collect_custom_code(*nested, out);
  }
}

bool uses_name(std::string_view code, std::string_view name) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = code.find(name); at != std::string_view::npos; at = code.find(name, at + 1)) {
    std::size_t after = at + name.size();
    if ((at == 0 || !word(code[at - 1])) && (after == code.size() || !word(code[after]))) return true;
  }
  return false;
}

// Custom steps may hold lines written in the Code view, which calls the package's modules
// by their own names; the program imports those a custom step names, and nothing more.
std::string view_name_imports(const AutomationScript& script) {
  std::string code;
  for (const auto& action : script.actions) {
    if (action.action_type == "custom")
      if (auto it = action.fields.find("code"); it != action.fields.end() && it->is_string())
        code += it->get_ref<const std::string&>() + "\n";
    if (auto it = action.fields.find("actions"); it != action.fields.end()) collect_custom_code(*it, code);
  }
  if (code.empty()) return {};
  std::string modules;
  for (std::string_view name : {"inputs", "mouse", "keyboard"})
    if (uses_name(code, name)) modules += (modules.empty() ? "" : ", ") + std::string(name);
  std::string out;
  if (!modules.empty()) out += "from pevrin_windows import " + modules + "\n";
  if (uses_name(code, "pyperclip")) out += "import pyperclip\n";
  if (uses_name(code, "pd")) out += "import pandas as pd\n";
  return out;
}

std::string assemble_program(const AutomationScript& script, bool report_steps) {
  std::string out;
  out.reserve(512 + script.actions.size() * (report_steps ? 80 : 48));
  out += "# " + comment_lines(script.name, "# ") + "\n";
  out += "# " + comment_lines(script.description, "# ") + "\n";
  out += "# Generated: " + comment_lines(script.modified_at, "# ") + "\n";
  out +=
      "\n"
      "from pevrin_windows import (\n"
      "    click, move_mouse, press_key, hold_key,\n"
      "    release_key, type_text, send_keys, data\n"
      ")\n"
      "import time\n";
  bool pictures = uses_pictures(script.actions);
  if (pictures) out += "from pevrin_windows import click_picture\n";
  out += view_name_imports(script);
  out += "\n";
  if (report_steps) out += step_reporter;
  if (report_steps && pictures) out += note_reporter;
  out +=
      "def main():\n"
      "    \"\"\"Main automation script\"\"\"\n";
  if (script.actions.empty()) {
    out += "    pass  # No actions recorded\n";
  } else {
    for (std::size_t index = 0; index < script.actions.size(); ++index) {
      if (report_steps) out += "    _velunda_step(" + std::to_string(index) + ")\n";
      std::string body;
      bool first = true;
      append_lines(generate_action_code(script.actions[index], std::to_string(index + 1)), "    ", true, body, first);
      if (!first) {
        out += body;
        out.push_back('\n');
      }
    }
  }
  out +=
      "\n"
      "\n"
      "if __name__ == '__main__':\n"
      "    main()\n";
  return python_source_text(std::move(out));
}

}  // namespace

std::string generate_program(const AutomationScript& script) { return assemble_program(script, false); }

std::string generate_playback_program(const AutomationScript& script) { return assemble_program(script, true); }

}  // namespace velunda
