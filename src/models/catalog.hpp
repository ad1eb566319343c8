#pragma once
// The operation catalog, compiled in from catalog/operations.json.
// The backend reads an operation's id, name, codeTemplate, hasNestedActions and the names
// and types of its fields.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velunda {

extern const std::string_view catalog_text;

// How a field's value reaches the program, from the field's type and where the template
// places it: a number as a number; a text as a string literal (or in a comment); a name
// as a Python identifier (a data frame's variable); a list as string literals between the
// template's brackets; code as it stands (only the Custom step's); a picture as base64
// text of a PNG (a click's target).
enum class FieldKind { text, number, name, list, code, picture };

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::text;
};

struct OperationInfo {
  std::string name;           // the operation's display name; the id when it has none
  std::string code_template;  // empty when the key is missing or not a string
  bool has_nested_actions = false;
  std::vector<FieldInfo> fields;
};

// The parsed catalog, parsed once per process. A defect in the compiled-in text is a
// build defect: the process stops with "Failed to parse operations config" or
// "operations should be an array".
const nlohmann::ordered_json& catalog();

// How many loops may stand one inside another: the catalog's "maxLoopNesting", which the
// page reads from the same text. Deeper documents are refused where they are read.
std::size_t max_loop_nesting();

// Exact, case-sensitive lookup by id; nullptr when no operation has that id.
const OperationInfo* find_operation(std::string_view id);

}  // namespace velunda
