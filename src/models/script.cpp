// The script document: reading from text (with positions) and from values, writing
// as indented or compact text. The text readers are built on the JSON reader, so that a
// document's errors (a missing member, a member of the wrong kind) point into the text.
#include "models/script.hpp"

#include <algorithm>
#include <array>

#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

// Moves scripts and actions between text, Json values and the structs. Text goes through
// ScriptTextReader, which fills the structs as it parses and signals failure by throwing;
// read_json_text turns that into an error with a position. The *_from_json functions apply similar
// member checks to a value already parsed, returning errors without positions. Both paths ignore
// unknown script members but keep unknown action members in `fields`. For output, script_to_text
// and write_action append straight to a string, while the *_to_json functions build values with
// the same member order.
constexpr std::array<std::string_view, 6> script_members = {"name",       "description", "actions",
                                                            "created_at", "modified_at", "version"};
// Index of "actions" in script_members. The cases in text_member and the `seen` arrays use the
// same indexes, so reordering or extending the names means changing those too.
constexpr std::size_t actions_member = 2;

std::string backquoted(std::string_view key) { return "`" + std::string(key) + "`"; }

// The text member of the script at `index` in script_members (any but the actions).
std::string& text_member(AutomationScript& script, std::size_t index) {
  // Index 2 would fall to the default and yield `version`, so callers must branch off the actions
  // before calling this.
  switch (index) {
    case 0: return script.name;
    case 1: return script.description;
    case 3: return script.created_at;
    case 4: return script.modified_at;
    default: return script.version;
  }
}

// Reads the document straight from its text.
class ScriptTextReader : public JsonTextReader {
 public:
  using JsonTextReader::JsonTextReader;

  AutomationScript read_script() {
    AutomationScript script;
    skip_ws();
    // peek leaves the position on the value, so wrong_kind_value can read it whole and name what
    // it found; it does not return.
    if (peek() != '{') wrong_kind_value("struct AutomationScript", 0);
    ++i_;
    std::array<bool, 6> seen{};
    bool first = true;
    while (true) {
      if (!next_member(first)) break;
      std::size_t key_end = i_;
      std::string key = parse_key();
      auto it = std::find(script_members.begin(), script_members.end(), key);
      // An unknown member's value is still parsed, which moves the reader past it and reports
      // syntax errors inside it. Its key is not checked for duplicates.
      if (it == script_members.end()) {
        (void)parse_value(1);
        continue;
      }
      std::size_t index = static_cast<std::size_t>(it - script_members.begin());
      // The position is that of the key's closing quote: a second "name" opening at offset 10 is
      // reported at 10 + 4 + 1 = 15.
      if (seen[index]) fail("duplicate field " + backquoted(key), key_end + key.size() + 1);
      seen[index] = true;
      if (index == actions_member)
        script.actions = read_actions(1);
      else
        text_member(script, index) = read_string_member(1);
    }
    // next_member has stepped past the closing brace, so i_ - 1 points at it. With several members
    // missing, the first in script_members order is reported, and before any trailing characters.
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
  // Depths count containers from the root: the script is 0, this list 1, each action 2 and the
  // action's member values 3. The "[" is left unread because read_elements consumes it.
  std::vector<Action> read_actions(int depth) {
    skip_ws();
    if (peek() != '[') wrong_kind_value("a sequence", depth);
    std::vector<Action> actions;
    read_elements(depth, [&] { actions.push_back(read_action(depth + 1)); });
    return actions;
  }

  Action read_action(int depth) {
    skip_ws();
    if (peek() != '{') wrong_kind_value("struct Action", depth);
    // Checks the nesting limit before the brace is consumed and anything inside is read.
    enter(depth);
    ++i_;
    Action action;
    bool has_type = false;
    bool first = true;
    while (next_member(first)) {
      std::size_t key_start = i_;
      std::string key = parse_key();
      if (key == "type") {
        // Only "type" is refused when repeated; for other keys the assignment below replaces the
        // earlier value, so the last one wins.
        if (has_type) fail("duplicate field `type`", key_start + key.size() + 1);
        has_type = true;
        action.action_type = read_string_member(depth + 1);
      } else {
        action.fields[key] = parse_value(depth + 1);
      }
    }
    // For the text {} the reader stands at offset 2 here, and the error points at offset 1, the
    // closing brace.
    if (!has_type) fail("missing field `type`", i_ - 1);
    return action;
  }
};

}  // namespace

Result<AutomationScript> script_from_text(std::string_view text) {
  return read_json_text<ScriptTextReader>(text, [](ScriptTextReader& r) { return r.read_script(); });
}

Result<Action> action_from_text(std::string_view text) {
  return read_json_text<ScriptTextReader>(text, [](ScriptTextReader& r) { return r.read_single_action(); });
}

Result<Action> action_from_json(const Json& value) {
  if (!value.is_object()) return error(invalid_type_message(value, "struct Action"));
  Action action;
  bool has_type = false;
  for (const auto& [key, member] : value.items()) {
    if (key == "type") {
      // An action_type must be a string; every other member is copied as it is, whatever its kind.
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
    // The first bad element ends the conversion and its error is handed on unchanged, without the
    // element's index.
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
    text_member(script, index) = member.get<std::string>();
  }
  // Runs after the loop, so a present member of the wrong kind is reported ahead of a missing one:
  // {"name": 5} fails on the kind of name, not on the absent description.
  for (std::size_t k = 0; k < script_members.size(); ++k)
    if (!seen[k]) return error("missing field " + backquoted(script_members[k]));
  return script;
}

Json action_to_json(const Action& action) {
  Json value = Json::object();
  value["type"] = action.action_type;
  // A "type" key that got into `fields` would overwrite action_type here, so it is skipped.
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
  // Negative indent means compact text, where both the line break and the spaces are dropped.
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
  // No first-member flag is needed: "type" has been written already, so each further member starts
  // with a comma.
  for (const auto& [key, member] : action.fields.items()) {
    if (key == "type") continue;
    out.push_back(',');
    newline(level + 1);
    write_json_string(out, key);
    out += colon;
    // Passing level + 1 makes a nested list or object close in line with its own key.
    write_json(out, member, indent, level + 1);
  }
  newline(level);
  out.push_back('}');
}

}  // namespace

std::string script_to_text(const AutomationScript& script) {
  std::string out;
  // A rough size to cut down on reallocations; longer text still grows the string.
  out.reserve(256 + script.actions.size() * 128);
  // Keys are appended unescaped, which holds for the fixed names passed below. `last` drops the
  // comma, since JSON allows none before the closing brace.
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
      // Level 2 with indent 2 matches the four spaces written just above: members land at six
      // spaces and the closing brace at four.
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

// An action "click" with one field x = 5 becomes {"type":"click","x":5}.
std::string action_to_compact_text(const Action& action) {
  std::string out;
  write_action(out, action, -1, 0);
  return out;
}

}  // namespace velunda
