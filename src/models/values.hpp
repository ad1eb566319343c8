#pragma once
// Field values read as the kind the catalog gives them, so that a value reaches the
// generated program only as data of that kind: a text as a string, a number as a number,
// a data frame name as an identifier, a list as strings. Only a Custom step's code is
// program text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/catalog.hpp"
#include "models/json.hpp"
#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

// A string as it stands, a number as its JSON text; nothing for any other value.
std::optional<std::string> text_value(const Json& value);

// The Python text of a number, or of a string that reads wholly as a finite decimal
// number (white space around it allowed): "3" gives 3, " 0.5" gives 0.5. Nothing for
// anything else.
std::optional<std::string> number_value(const Json& value);

// A list of strings as it stands; a string as a comma-separated list (pieces trimmed,
// empty ones dropped), as the editor's columns box writes it. Nothing for anything else.
std::optional<std::vector<std::string>> list_value(const Json& value);

// An ASCII Python identifier that is not a keyword: what a data frame may be called.
bool is_python_name(std::string_view text);

// Standard base64 text (A-Z, a-z, 0-9, "+", "/", up to two "=" at the end, whole
// four-character groups); the empty text is base64 of nothing.
bool is_base64_text(std::string_view text);

// Whether the value can be written as the field's kind. A null cannot: in a plain place
// its placeholder would be left as code (a missing field still leaves its placeholder).
bool value_fits(FieldKind kind, const Json& value);

// "text must be text", "x must be a number", ...: the field and what it must hold.
std::string field_requirement(const FieldInfo& field);

// The first field of the action whose value does not fit its kind, with what it must
// hold; nothing when every field fits (fields the catalog does not list are not read).
std::optional<std::string> misfit_field(const OperationInfo& operation, const Json& fields);

// Checks every step, nested steps included, and answers the first misfit as
// "Step 3 (Type Text): text must be text" (a nested step as "Step 3.2"), or the first loop
// nested deeper than max_loop_nesting() as "Step 1.1.1 (Loop): loops may be nested at
// most 32 deep".
Result<void> check_action_values(const std::vector<Action>& actions);

// "loops may be nested at most N deep".
std::string nesting_limit_text();

// The preview's data frame name, refused unless it is a Python name.
Result<void> check_data_frame_name(std::string_view name);

}  // namespace velunda
