#pragma once
// The script document and its JSON rules: reading with the fixed error texts,
// writing with the fixed member order and number text.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "models/result.hpp"

namespace velunda {

// The JSON value of a document: objects keep their key order, integers and
// floating-point numbers stay apart.
using Json = nlohmann::ordered_json;

struct Action {
  std::string action_type;  // the key "type"
  Json fields = Json::object();  // every other key, in read order; never holds "type"
};

struct AutomationScript {
  std::string name;
  std::string description;
  std::vector<Action> actions;
  std::string created_at;
  std::string modified_at;
  std::string version;
};

// Reading. Text input gives error messages ending " at line L column C".
Result<AutomationScript> script_from_text(std::string_view text);
Result<AutomationScript> script_from_json(const Json& value);
Result<std::vector<Action>> actions_from_json(const Json& value);
Result<Action> action_from_text(std::string_view text);
Result<Action> action_from_json(const Json& value);

// Writing.
std::string script_to_text(const AutomationScript& script);  // two-space indent, no final line feed
Json script_to_json(const AutomationScript& script);
Json action_to_json(const Action& action);
std::string action_to_compact_text(const Action& action);

// The number text shared by the file format and the code generator:
// 5, -3, 5.0, 0.05, 1e16, 1.5e-7, 1000000000000000.0.
std::string number_text(double value);
// A JSON value written by the rules of the file format (indent < 0: compact).
std::string json_text(const Json& value, int indent = -1);

// The reader's message for a value of the wrong kind, in the form
// "invalid type: <found>, expected <wanted>".
std::string invalid_type_message(const Json& found, std::string_view wanted);

}  // namespace velunda
