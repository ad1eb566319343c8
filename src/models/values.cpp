/*
 * Judges whether JSON field values can be written into the generated program, and turns them into
 * text where they can. value_fits picks the test for a field's kind, reusing the readers
 * text_value, number_value and list_value, so what passes the check is what they can read.
 * misfit_field applies it to one action's fields, and check_list walks the steps and their nested
 * lists, stopping at the first error. check_action_values starts that walk.
 */
#include "models/values.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "models/json_writer.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

// Soft keywords such as match are absent, since Python allows them as names.
constexpr std::array<std::string_view, 35> python_keywords = {
    "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
    "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
    "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
    "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// prefix is the number of the enclosing step with a final dot, and loops counts the loops around
// this list: inside step 3 the second action is "3.2", with loops at 1.
Result<void> check_list(const std::vector<Action>& actions, const std::string& prefix, std::size_t loops) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& action = actions[i];
    std::string step = prefix + std::to_string(i + 1);
    const OperationInfo* operation = find_operation(action.action_type);
    if (!operation) continue;  // written as a comment; no value of it reaches the program
    // Tested before the nested list is read, which also bounds the recursion: with a limit of 32,
    // a loop that already has 32 around it counts as 33 and is refused.
    if (operation->has_nested_actions && loops + 1 > max_loop_nesting())
      return error("Step " + step + " (" + operation->name + "): " + nesting_limit_text());
    if (auto misfit = misfit_field(*operation, action.fields))
      return error("Step " + step + " (" + operation->name + "): " + *misfit);
    if (!operation->has_nested_actions) continue;
    auto nested = action.fields.find("actions");
    if (nested == action.fields.end()) continue;
    // A list that does not read as actions is left out of the program (the loop keeps
    // its empty body), so only one that reads is looked into.
    if (auto list = actions_from_json(*nested)) {
      // The error already carries the full step number, so it goes up unchanged.
      if (auto checked = check_list(*list, step + ".", loops + 1); !checked) return checked;
    }
  }
  return {};
}

}  // namespace

std::string nesting_limit_text() {
  return "loops may be nested at most " + std::to_string(max_loop_nesting()) + " deep";
}

std::optional<std::string> text_value(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return json_text(value);
  return std::nullopt;
}

std::optional<std::string> number_value(const Json& value) {
  if (value.is_number()) return json_text(value);
  if (!value.is_string()) return std::nullopt;
  std::string_view text = trim_white_space(value.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  std::int64_t whole = 0;
  // Whole numbers come out in plain form, so "007" gives 7. One past the 64-bit range fails here
  // and is tried as a double below.
  if (auto [end, ec] = std::from_chars(first, last, whole); ec == std::errc() && end == last)
    return std::to_string(whole);
  // Only decimal digits, a point, a sign and an exponent: from_chars alone would also
  // take "inf" and "nan", which are no numbers to write into a program.
  if (!std::all_of(first, last, [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
      }))
    return std::nullopt;
  double number = 0;
  auto [end, ec] = std::from_chars(first, last, number);
  // Refuses leftovers, as in "1-2", and values outside a double's range, such as "1e999".
  if (ec != std::errc() || end != last || !std::isfinite(number)) return std::nullopt;
  return number_text(number);
}

std::optional<std::vector<std::string>> list_value(const Json& value) {
  std::vector<std::string> items;
  if (value.is_array()) {
    for (const auto& element : value) {
      // One element that is not a string refuses the whole array; it is not skipped.
      if (!element.is_string()) return std::nullopt;
      items.push_back(element.get<std::string>());
    }
    return items;
  }
  if (!value.is_string()) return std::nullopt;
  std::string_view rest = value.get_ref<const std::string&>();
  while (true) {
    std::size_t comma = rest.find(',');
    std::string_view piece = trim_white_space(rest.substr(0, comma));
    // "a, ,b" gives a and b, and an empty text gives an empty list, which still counts as a list.
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return items;
}

bool is_python_name(std::string_view text) {
  // Nothing is trimmed here, so " df" is refused, as is any byte above ASCII.
  if (text.empty() || !is_name_start(text.front())) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }))
    return false;
  return std::find(python_keywords.begin(), python_keywords.end(), text) == python_keywords.end();
}

bool is_base64_text(std::string_view text) {
  std::size_t padding = 0;
  for (char c : text) {
    bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!digit || padding > 0) {
      return false;  // a character outside the alphabet, or a digit after the padding
    }
  }
  // "QQ==" passes; "Q===" also has length 4 but three padding characters, and is refused.
  return text.size() % 4 == 0 && padding <= 2;
}

bool value_fits(FieldKind kind, const Json& value) {
  switch (kind) {
    case FieldKind::number: return number_value(value).has_value();
    case FieldKind::name: return value.is_string() && is_python_name(value.get_ref<const std::string&>());
    case FieldKind::list: return list_value(value).has_value();
    case FieldKind::text:
    case FieldKind::code: return text_value(value).has_value();
    case FieldKind::picture: return value.is_string() && is_base64_text(value.get_ref<const std::string&>());
  }
  // A kind without a case above fits no value.
  return false;
}

std::string field_requirement(const FieldInfo& field) {
  switch (field.kind) {
    case FieldKind::number: return field.name + " must be a number";
    case FieldKind::name: return field.name + " must be a Python identifier that is not a keyword";
    case FieldKind::list: return field.name + " must be a list of texts";
    case FieldKind::picture: return field.name + " must be a PNG picture as base64 text";
    case FieldKind::text:
    case FieldKind::code: break;
  }
  return field.name + " must be text";
}

std::optional<std::string> misfit_field(const OperationInfo& operation, const Json& fields) {
  for (const auto& field : operation.fields) {
    auto it = fields.find(field.name);
    // A missing field passes; with several misfits, the catalog's order decides which one is
    // reported.
    if (it != fields.end() && !value_fits(field.kind, *it)) return field_requirement(field);
  }
  return std::nullopt;
}

Result<void> check_action_values(const std::vector<Action>& actions) { return check_list(actions, "", 0); }

Result<void> check_data_frame_name(std::string_view name) {
  if (is_python_name(name)) return {};
  return error("Data frame name must be a Python identifier that is not a keyword");
}

}  // namespace velunda
