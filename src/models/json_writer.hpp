#pragma once
// Writing JSON by the file format's rules: two-space indentation or compact, keys in
// stored order, the format's string escapes and number text.
#include <string>
#include <string_view>

#include "models/json.hpp"

namespace velunda {

// Appends `value` to `out`; indent < 0 writes compact text. `level` is the current depth.
void write_json(std::string& out, const Json& value, int indent, int level);
// Appends `s` as a quoted JSON string.
void write_json_string(std::string& out, std::string_view s);

// A JSON value written by the rules of the file format (indent < 0: compact).
std::string json_text(const Json& value, int indent = -1);

// The number text shared by the file format and the code generator:
// 5, -3, 5.0, 0.05, 1e16, 1.5e-7, 1000000000000000.0.
std::string number_text(double value);

}  // namespace velunda
