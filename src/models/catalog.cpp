/*
 * Turns the compiled-in catalog text into two views of the same data: the whole JSON value and an
 * id-keyed table of operations. The first call to any of the public functions parses and checks
 * the text; later calls read the same static object. A broken top level aborts the process, while
 * a malformed operation or field entry is merely skipped.
 */
#include "models/catalog.hpp"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "models/template_places.hpp"

namespace velunda {
namespace {

struct ParsedCatalog {
  nlohmann::ordered_json value;
  std::size_t max_loop_nesting = 0;
  std::unordered_map<std::string, OperationInfo> by_id;
};

// The text is fixed at build time, so a defect in it is a build defect: stop at once.
[[noreturn]] void catalog_defect(const char* message) {
  std::fprintf(stderr, "fatal internal error: %s\n", message);
  std::abort();
}

ParsedCatalog parse_catalog() {
  ParsedCatalog parsed;
  // With exceptions off, a syntax error comes back as a discarded value, which the next line must
  // test before anything reads it.
  parsed.value = nlohmann::ordered_json::parse(catalog_text, nullptr, false);
  if (parsed.value.is_discarded()) catalog_defect("Failed to parse operations config");
  auto operations = parsed.value.find("operations");
  if (!parsed.value.is_object() || operations == parsed.value.end() || !operations->is_array())
    catalog_defect("operations should be an array");
  auto nesting = parsed.value.find("maxLoopNesting");
  // A negative or fractional number is not unsigned, so -1 and 2.0 both stop the process here.
  if (nesting == parsed.value.end() || !nesting->is_number_unsigned())
    catalog_defect("maxLoopNesting should be a count");
  parsed.max_loop_nesting = nesting->get<std::size_t>();
  for (const auto& operation : *operations) {
    if (!operation.is_object()) continue;
    auto id = operation.find("id");
    if (id == operation.end() || !id->is_string()) continue;
    OperationInfo info;
    // The template must be stored before the fields are read, because field_kind takes it to
    // settle each field's kind.
    auto code = operation.find("codeTemplate");
    if (code != operation.end() && code->is_string()) info.code_template = code->get<std::string>();
    auto nested = operation.find("hasNestedActions");
    info.has_nested_actions = nested != operation.end() && nested->is_boolean() && nested->get<bool>();
    auto name = operation.find("name");
    info.name = name != operation.end() && name->is_string() ? name->get<std::string>() : id->get<std::string>();
    if (auto fields = operation.find("fields"); fields != operation.end() && fields->is_array()) {
      for (const auto& field : *fields) {
        auto field_name = field.find("name");
        auto type = field.find("type");
        if (field_name == field.end() || !field_name->is_string()) continue;
        // A field with no type, or one that is not a string, counts as "text".
        std::string type_text = type != field.end() && type->is_string() ? type->get<std::string>() : "text";
        info.fields.push_back({field_name->get<std::string>(),
                               field_kind(type_text, info.code_template, field_name->get<std::string>())});
      }
    }
    // The first operation with an id wins, as a walk from the start of the list would.
    parsed.by_id.try_emplace(id->get<std::string>(), std::move(info));
  }
  return parsed;
}

// Parsed on first use; the text never changes while the program runs.
const ParsedCatalog& parsed_catalog() {
  static const ParsedCatalog parsed = parse_catalog();
  return parsed;
}

}  // namespace

const nlohmann::ordered_json& catalog() { return parsed_catalog().value; }

std::size_t max_loop_nesting() { return parsed_catalog().max_loop_nesting; }

// The table is not changed after parsing, so a returned pointer stays good until the statics are
// destroyed at exit.
const OperationInfo* find_operation(std::string_view id) {
  const auto& by_id = parsed_catalog().by_id;
  auto it = by_id.find(std::string(id));
  return it == by_id.end() ? nullptr : &it->second;
}

}  // namespace velunda
