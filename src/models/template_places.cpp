/*
 * Works out, from the code template around a placeholder, what kind of value a field must hold.
 * field_kind settles the catalog types and the optional arguments first, without a search; for the
 * rest it walks the placeholder's occurrences and asks placeholder_place about each, stopping at
 * the first plain one.
 */
#include "models/template_places.hpp"

#include <string>

namespace velunda {

bool is_optional_argument(std::string_view field_name) {
  return field_name == "delimiter" || field_name == "encoding" || field_name == "sheet_name";
}

Place placeholder_place(std::string_view tpl, std::size_t open, std::size_t close) {
  std::size_t line_start = tpl.rfind('\n', open);
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  // Tested before the neighbours, so a quoted placeholder on a comment line counts as comment. An
  // indented "#" does not.
  if (tpl.substr(line_start).starts_with("# ")) return Place::comment;
  char before = open > 0 ? tpl[open - 1] : '\0';
  char after = close + 1 < tpl.size() ? tpl[close + 1] : '\0';
  if (before == '\'' && after == '\'') return Place::quoted;
  if (before == '[' && after == ']') return Place::listed;
  return Place::plain;
}

FieldKind field_kind(std::string_view type, std::string_view tpl, std::string_view field_name) {
  if (type == "number") return FieldKind::number;
  if (type == "code") return FieldKind::code;
  if (type == "image") return FieldKind::picture;
  if (is_optional_argument(field_name)) return FieldKind::text;
  const std::string placeholder = "{" + std::string(field_name) + "}";
  FieldKind kind = FieldKind::text;
  for (std::size_t at = tpl.find(placeholder); at != std::string_view::npos; at = tpl.find(placeholder, at + 1)) {
    Place place = placeholder_place(tpl, at, at + placeholder.size() - 1);
    // One plain place decides for name, whatever the others are; a listed one only replaces text.
    if (place == Place::plain) return FieldKind::name;
    if (place == Place::listed) kind = FieldKind::list;
  }
  return kind;
}

}  // namespace velunda
