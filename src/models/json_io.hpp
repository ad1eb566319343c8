#pragma once
// JSON text in and out by the document's rules. The reader keeps integers and
// floating-point numbers apart, keeps object keys in read order, rejects nesting deeper
// than 128 levels (it never recurses past that), and ends every error message with
// " at line L column C".
#include <string>
#include <string_view>

#include "models/result.hpp"
#include "models/script.hpp"

namespace velunda {

inline constexpr int max_json_depth = 128;

// One JSON value with only white space (space, tab, line feed, carriage return) around it.
Result<Json> parse_json_text(std::string_view text);

// Appends `value` to `out`; indent < 0 writes compact text. `level` is the current depth.
void write_json(std::string& out, const Json& value, int indent, int level);
// Appends `s` as a quoted JSON string.
void write_json_string(std::string& out, std::string_view s);

}  // namespace velunda
