// The script document: reading from text (with positions) and from values, writing
// as indented or compact text. The text reader is a small recursive-descent parser of
// our own: it needs duplicate-member detection, error positions and number kinds that
// stay as written, and it stops at a fixed depth instead of overflowing the stack.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "models/json_io.hpp"
#include "models/text.hpp"

namespace velunda {
namespace {

constexpr std::array<std::string_view, 6> script_members = {
    "name", "description", "actions", "created_at", "modified_at", "version"};
constexpr std::size_t actions_member = 2;

std::string backquoted(std::string_view key) { return "`" + std::string(key) + "`"; }

std::string found_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + number_text(value.get<double>()) + "`";
    case Json::value_t::string: {
      std::string text = "string ";
      write_json(text, value, -1, 0);
      return text;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

// Thrown inside the reader only; the entry points turn it into an error result.
struct ParseFailure {
  std::string message;
  std::size_t position;  // byte offset the message points at
};

class TextReader {
 public:
  explicit TextReader(std::string_view text) : s_(text) {}

  Json read_document_value() {
    Json value = parse_value(0);
    expect_end();
    return value;
  }

  AutomationScript read_script() {
    AutomationScript script;
    skip_ws();
    if (peek() != '{') wrong_kind_value("struct AutomationScript", 0);
    ++i_;
    std::array<bool, 6> seen{};
    bool first = true;
    while (true) {
      if (!next_member(first, "an object")) break;
      std::size_t key_end = i_;
      std::string key = parse_key();
      auto it = std::find(script_members.begin(), script_members.end(), key);
      if (it == script_members.end()) {
        (void)parse_value(1);
        continue;
      }
      std::size_t index = static_cast<std::size_t>(it - script_members.begin());
      if (seen[index]) fail("duplicate field " + backquoted(key), key_end + key.size() + 1);
      seen[index] = true;
      if (index == actions_member) {
        script.actions = read_actions(1);
        continue;
      }
      std::string text = read_string_member(1);
      switch (index) {
        case 0: script.name = std::move(text); break;
        case 1: script.description = std::move(text); break;
        case 3: script.created_at = std::move(text); break;
        case 4: script.modified_at = std::move(text); break;
        default: script.version = std::move(text); break;
      }
    }
    for (std::size_t k = 0; k < script_members.size(); ++k)
      if (!seen[k]) fail("missing field " + backquoted(script_members[k]), i_ - 1);
    expect_end();
    return script;
  }

  Action read_single_action() {
    Action action = read_action(0);
    expect_end();
    return action;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;

  [[noreturn]] void fail(std::string message, std::size_t position) {
    throw ParseFailure{std::move(message), position};
  }

  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  bool at_end() const { return i_ >= s_.size(); }

  void skip_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++i_;
    }
  }

  void expect_end() {
    skip_ws();
    if (!at_end()) fail("trailing characters", i_);
  }

  // Reads a value of the wrong kind, then reports it.
  [[noreturn]] void wrong_kind_value(std::string_view wanted, int depth) {
    Json value = parse_value(depth);
    fail(invalid_type_message(value, wanted), i_ - 1);
  }

  // Steps to the next member of an object whose "{" is consumed; false at "}".
  bool next_member(bool& first, const char* what) {
    skip_ws();
    if (at_end()) fail(std::string("EOF while parsing ") + what, i_);
    if (peek() == '}') {
      ++i_;
      return false;
    }
    if (!first) {
      if (peek() != ',') fail("expected `,` or `}`", i_);
      ++i_;
      skip_ws();
      if (peek() == '}') fail("trailing comma", i_);
    }
    first = false;
    skip_ws();
    if (at_end()) fail(std::string("EOF while parsing ") + what, i_);
    return true;
  }

  std::string parse_key() {
    if (peek() != '"') fail("key must be a string", i_);
    std::string key = parse_string();
    skip_ws();
    if (at_end()) fail("EOF while parsing an object", i_);
    if (peek() != ':') fail("expected `:`", i_);
    ++i_;
    return key;
  }

  std::string read_string_member(int depth) {
    skip_ws();
    if (peek() != '"') wrong_kind_value("a string", depth);
    return parse_string();
  }

  std::vector<Action> read_actions(int depth) {
    skip_ws();
    if (peek() != '[') wrong_kind_value("a sequence", depth);
    std::vector<Action> actions;
    read_elements(depth, [&] { actions.push_back(read_action(depth + 1)); });
    return actions;
  }

  // Reads the elements of an array whose "[" is next, one call of `element` each.
  template <class F>
  void read_elements(int depth, F&& element) {
    enter(depth);
    ++i_;
    bool first = true;
    while (true) {
      skip_ws();
      if (at_end()) fail("EOF while parsing a list", i_);
      if (peek() == ']') {
        ++i_;
        return;
      }
      if (!first) {
        if (peek() != ',') fail("expected `,` or `]`", i_);
        ++i_;
        skip_ws();
        if (peek() == ']') fail("trailing comma", i_);
      }
      first = false;
      element();
    }
  }

  Action read_action(int depth) {
    skip_ws();
    if (peek() != '{') wrong_kind_value("struct Action", depth);
    enter(depth);
    ++i_;
    Action action;
    bool has_type = false;
    bool first = true;
    while (next_member(first, "an object")) {
      std::size_t key_start = i_;
      std::string key = parse_key();
      if (key == "type") {
        if (has_type) fail("duplicate field `type`", key_start + key.size() + 1);
        has_type = true;
        action.action_type = read_string_member(depth + 1);
      } else {
        action.fields[key] = parse_value(depth + 1);
      }
    }
    if (!has_type) fail("missing field `type`", i_ - 1);
    return action;
  }

  void enter(int depth) {
    if (depth + 1 > max_json_depth) fail("recursion limit exceeded", i_);
  }

  Json parse_value(int depth) {
    skip_ws();
    if (at_end()) fail("EOF while parsing a value", i_);
    char c = peek();
    switch (c) {
      case '{': {
        enter(depth);
        ++i_;
        Json object = Json::object();
        bool first = true;
        while (next_member(first, "an object")) {
          std::string key = parse_key();
          object[key] = parse_value(depth + 1);
        }
        return object;
      }
      case '[': {
        Json array = Json::array();
        read_elements(depth, [&] { array.push_back(parse_value(depth + 1)); });
        return array;
      }
      case '"': return Json(parse_string());
      case 't': literal("true"); return Json(true);
      case 'f': literal("false"); return Json(false);
      case 'n': literal("null"); return Json(nullptr);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        fail("expected value", i_);
    }
  }

  void literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) {
      if (s_.size() - i_ < word.size() && word.starts_with(s_.substr(i_)))
        fail("EOF while parsing a value", s_.size());
      fail("expected ident", i_);
    }
    i_ += word.size();
  }

  Json parse_number() {
    std::size_t start = i_;
    bool negative = peek() == '-';
    if (negative) ++i_;
    auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
    if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
    if (s_[i_] == '0') {
      ++i_;
      if (digit()) fail("invalid number", i_);
    } else {
      while (digit()) ++i_;
    }
    bool is_float = false;
    if (peek() == '.') {
      is_float = true;
      ++i_;
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
      while (digit()) ++i_;
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", i_);
      while (digit()) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    if (!is_float) {
      if (negative) {
        std::int64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
      } else {
        std::uint64_t v;
        if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
      }
      // Integers beyond 64 bits become floating-point numbers.
    }
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves `v` as it was, so the text alone tells overflow from underflow.
      if (magnitude_at_least_one(std::string_view(first, i_ - start))) fail("number out of range", i_ - 1);
      v = negative ? -0.0 : 0.0;
    }
    return Json(v);
  }

  // Whether the number text (already checked against the grammar) is 1 or more in
  // magnitude: its first non-zero digit stands at or left of the units place once the
  // exponent is applied. The exponent saturates, so any count of its digits is safe.
  static bool magnitude_at_least_one(std::string_view number) {
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    std::size_t exponent_mark = number.find_first_of("eE");
    std::string_view mantissa = number.substr(0, exponent_mark);
    std::int64_t exponent = 0;
    if (exponent_mark != std::string_view::npos) {
      std::string_view digits = number.substr(exponent_mark + 1);
      bool negative_exponent = !digits.empty() && digits.front() == '-';
      if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
      for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
      if (negative_exponent) exponent = -exponent;
    }
    // Decimal position of the first non-zero digit: 0 for the units place, -1 for tenths.
    std::size_t point = mantissa.find('.');
    std::size_t integer_digits = point == std::string_view::npos ? mantissa.size() : point;
    std::int64_t place = static_cast<std::int64_t>(integer_digits);
    for (char c : mantissa) {
      if (c == '.') continue;
      --place;
      if (c != '0') return place + exponent >= 0;
    }
    return false;  // a zero is never out of range
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  unsigned read_hex4() {
    if (s_.size() - i_ < 4) fail("EOF while parsing a string", s_.size());
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      int h = hex_value(s_[i_]);
      if (h < 0) fail("invalid escape", i_);
      v = v * 16 + static_cast<unsigned>(h);
      ++i_;
    }
    return v;
  }

  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::string parse_string() {
    ++i_;  // the opening quote
    std::string out;
    while (true) {
      std::size_t run = i_;
      while (i_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++i_;
      }
      out.append(s_.data() + run, i_ - run);
      if (at_end()) fail("EOF while parsing a string", i_);
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string", i_);
      ++i_;
      if (at_end()) fail("EOF while parsing a string", i_);
      char e = s_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = read_hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") fail("lone leading surrogate in hex escape", i_ - 1);
            i_ += 2;
            unsigned low = read_hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape", i_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("lone trailing surrogate in hex escape", i_ - 1);
          }
          append_utf8(out, cp);
          break;
        }
        default: fail("invalid escape", i_ - 1);
      }
    }
  }
};

std::string with_position(std::string_view text, const ParseFailure& failure) {
  std::size_t pos = std::min(failure.position, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t k = 0; k < pos; ++k)
    if (text[k] == '\n') {
      ++line;
      line_start = k + 1;
    }
  std::size_t column = pos - line_start + (failure.position < text.size() ? 1 : 0);
  return failure.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

template <class F>
auto read_text(std::string_view text, F&& read) -> Result<decltype(read(std::declval<TextReader&>()))> {
  if (auto bad = invalid_utf8_offset(text); bad != std::string_view::npos)
    return error(with_position(text, ParseFailure{"invalid UTF-8", bad}));
  TextReader reader(text);
  try {
    return read(reader);
  } catch (const ParseFailure& failure) {
    return error(with_position(text, failure));
  }
}

}  // namespace

std::string invalid_type_message(const Json& found, std::string_view wanted) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(wanted);
}

Result<Json> parse_json_text(std::string_view text) {
  return read_text(text, [](TextReader& r) { return r.read_document_value(); });
}

Result<AutomationScript> script_from_text(std::string_view text) {
  return read_text(text, [](TextReader& r) { return r.read_script(); });
}

Result<Action> action_from_text(std::string_view text) {
  return read_text(text, [](TextReader& r) { return r.read_single_action(); });
}

Result<Action> action_from_json(const Json& value) {
  if (!value.is_object()) return error(invalid_type_message(value, "struct Action"));
  Action action;
  bool has_type = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "type") {
      if (!member.is_string()) return error(invalid_type_message(member, "a string"));
      action.action_type = member.get<std::string>();
      has_type = true;
    } else {
      action.fields[key] = member;
    }
  }
  if (!has_type) return error("missing field `type`");
  return action;
}

Result<std::vector<Action>> actions_from_json(const Json& value) {
  if (!value.is_array()) return error(invalid_type_message(value, "a sequence"));
  std::vector<Action> actions;
  actions.reserve(value.size());
  for (const auto& element : value) {
    auto action = action_from_json(element);
    if (!action) return action.take_error();
    actions.push_back(std::move(*action));
  }
  return actions;
}

Result<AutomationScript> script_from_json(const Json& value) {
  if (!value.is_object()) return error(invalid_type_message(value, "struct AutomationScript"));
  AutomationScript script;
  std::array<bool, 6> seen{};
  for (const auto& [key, member] : value.items()) {
    auto it = std::find(script_members.begin(), script_members.end(), key);
    if (it == script_members.end()) continue;
    std::size_t index = static_cast<std::size_t>(it - script_members.begin());
    seen[index] = true;
    if (index == actions_member) {
      auto actions = actions_from_json(member);
      if (!actions) return actions.take_error();
      script.actions = std::move(*actions);
      continue;
    }
    if (!member.is_string()) return error(invalid_type_message(member, "a string"));
    std::string text = member.get<std::string>();
    switch (index) {
      case 0: script.name = std::move(text); break;
      case 1: script.description = std::move(text); break;
      case 3: script.created_at = std::move(text); break;
      case 4: script.modified_at = std::move(text); break;
      default: script.version = std::move(text); break;
    }
  }
  for (std::size_t k = 0; k < script_members.size(); ++k)
    if (!seen[k]) return error("missing field " + backquoted(script_members[k]));
  return script;
}

Json action_to_json(const Action& action) {
  Json value = Json::object();
  value["type"] = action.action_type;
  for (const auto& [key, member] : action.fields.items())
    if (key != "type") value[key] = member;
  return value;
}

Json script_to_json(const AutomationScript& script) {
  Json actions = Json::array();
  for (const auto& action : script.actions) actions.push_back(action_to_json(action));
  Json value = Json::object();
  value["name"] = script.name;
  value["description"] = script.description;
  value["actions"] = std::move(actions);
  value["created_at"] = script.created_at;
  value["modified_at"] = script.modified_at;
  value["version"] = script.version;
  return value;
}

namespace {

// Writes an action without building its value first: the hot path of saving.
void write_action(std::string& out, const Action& action, int indent, int level) {
  auto newline = [&](int lvl) {
    if (indent < 0) return;
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent * lvl), ' ');
  };
  const char* colon = indent < 0 ? ":" : ": ";
  out.push_back('{');
  newline(level + 1);
  out += "\"type\"";
  out += colon;
  write_json_string(out, action.action_type);
  for (const auto& [key, member] : action.fields.items()) {
    if (key == "type") continue;
    out.push_back(',');
    newline(level + 1);
    write_json_string(out, key);
    out += colon;
    write_json(out, member, indent, level + 1);
  }
  newline(level);
  out.push_back('}');
}

}  // namespace

std::string script_to_text(const AutomationScript& script) {
  std::string out;
  out.reserve(256 + script.actions.size() * 128);
  auto member = [&](std::string_view key, const std::string& text, bool last) {
    out += "  \"";
    out += key;
    out += "\": ";
    write_json_string(out, text);
    out += last ? "\n" : ",\n";
  };
  out += "{\n";
  member("name", script.name, false);
  member("description", script.description, false);
  if (script.actions.empty()) {
    out += "  \"actions\": [],\n";
  } else {
    out += "  \"actions\": [";
    bool first = true;
    for (const auto& action : script.actions) {
      out += first ? "\n    " : ",\n    ";
      first = false;
      write_action(out, action, 2, 2);
    }
    out += "\n  ],\n";
  }
  member("created_at", script.created_at, false);
  member("modified_at", script.modified_at, false);
  member("version", script.version, true);
  out += "}";
  return out;
}

std::string action_to_compact_text(const Action& action) {
  std::string out;
  write_action(out, action, -1, 0);
  return out;
}

}  // namespace velunda
