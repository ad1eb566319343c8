#pragma once
// The script document and its JSON rules: reading with the fixed error texts,
// writing with the fixed member order and number text.
#include <string>
#include <string_view>
#include <vector>

#include "models/json.hpp"
#include "models/result.hpp"

namespace velunda {

struct Action {
  std::string action_type;       // the key "type"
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

}  // namespace velunda
