#pragma once
// Where a placeholder stands in a code template, which decides how a value is written
// there, and the kind of value a field must hold for it.
#include <cstddef>
#include <string_view>

#include "models/catalog.hpp"

namespace velunda {

enum class Place {
  plain,    // as an expression or a name: click({x}, ...), {var_name} = ...
  quoted,   // between single quotes: a string literal's body
  comment,  // on a line that starts with "# "
  listed,   // between square brackets: a list of string literals
};

// "{delimiter}", "{encoding}" and "{sheet_name}" stand for whole keyword arguments, with
// the value as a string literal inside.
bool is_optional_argument(std::string_view field_name);

// The place of the placeholder that spans tpl[open, close] ("{" to "}").
Place placeholder_place(std::string_view tpl, std::size_t open, std::size_t close);

// The kind of a field of catalog type `type` ("number", "code", "text", ...) whose
// placeholders stand in `tpl`: a text placed plain is a name, one in brackets a list.
FieldKind field_kind(std::string_view type, std::string_view tpl, std::string_view field_name);

}  // namespace velunda
