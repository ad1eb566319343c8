#pragma once
// The operation catalog, compiled in from catalog/operations.json.
// The backend reads only three keys of an operation: id, codeTemplate and hasNestedActions.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velunda {

extern const std::string_view catalog_text;

struct OperationInfo {
  std::string code_template;  // empty when the key is missing or not a string
  bool has_nested_actions = false;
};

// The parsed catalog, parsed once per process. A defect in the compiled-in text is a
// build defect: the process stops with "Failed to parse operations config" or
// "operations should be an array".
const nlohmann::ordered_json& catalog();

// Exact, case-sensitive lookup by id; nullptr when no operation has that id.
const OperationInfo* find_operation(std::string_view id);

}  // namespace velunda
