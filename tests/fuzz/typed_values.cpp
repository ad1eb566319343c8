// Field values of any kind and text in any step (Custom aside): the generated code is the
// step's template with each value kept to its own place. A text never leaves its string
// literal or its comment, a plain place holds only a number or a name, and a value that
// is not of its field's kind becomes the one refusal line. The input's first byte picks
// the operation; the rest is read as a JSON object of fields or, when it is none, split
// at byte 0x01 into texts for the fields in catalog order.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "models/catalog.hpp"
#include "models/codegen.hpp"
#include "models/json_reader.hpp"
#include "models/template_places.hpp"
#include "models/text.hpp"
#include "models/values.hpp"

namespace {

using velunda::Json;

// The code outside string literals and comments, without white space; each literal
// becomes Q and each run of name and number characters N. A line feed inside a literal
// (the literal would not end there in Python) fails the check.
std::string skeleton(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '\'') {
      for (++i; i < code.size() && code[i] != '\''; ++i) {
        FUZZ_CHECK(code[i] != '\n' && code[i] != '\r');
        if (code[i] == '\\') ++i;
      }
      FUZZ_CHECK(i < code.size());  // every literal is closed
      out += 'Q';
    } else if (c == '#') {
      while (i + 1 < code.size() && code[i + 1] != '\n') ++i;
    } else if (c == ' ' || c == '\n' || c == '\t') {
      continue;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+') {
      while (i + 1 < code.size() && (std::isalnum(static_cast<unsigned char>(code[i + 1])) || code[i + 1] == '_' ||
                                     code[i + 1] == '.' || code[i + 1] == '-' || code[i + 1] == '+'))
        ++i;
      out += 'N';
    } else {
      out.push_back(c);
    }
  }
  // A list of literals is one Q, however many it holds (none included).
  std::string lists;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '[') {
      std::size_t j = i + 1;
      while (j < out.size() && (out[j] == 'Q' || out[j] == ',')) ++j;
      if (j < out.size() && out[j] == ']') {
        lists += "[Q]";
        i = j;
        continue;
      }
    }
    lists.push_back(out[i]);
  }
  return lists;
}

// The template with each placeholder of a present value written as its kind's stand-in.
std::string expected_code(const velunda::OperationInfo& operation, const Json& fields) {
  std::string_view tpl = operation.code_template;
  std::string out;
  std::size_t pos = 0;
  while (pos < tpl.size()) {
    std::size_t open = tpl.find('{', pos);
    std::size_t close = open == std::string_view::npos ? open : tpl.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(tpl.substr(pos, open - pos));
    std::string key(tpl.substr(open + 1, close - open - 1));
    pos = close + 1;
    auto it = fields.find(key);
    bool present = it != fields.end() && !it->is_null();
    if (velunda::is_optional_argument(key)) {
      std::string value = present ? velunda::text_value(*it).value_or("") : "";
      if (!value.empty() && (value != "auto" || key == "sheet_name")) out += ", " + key + "='x'";
    } else if (!present) {
      out += "{" + key + "}";
    } else {
      switch (velunda::placeholder_place(tpl, open, close)) {
        case velunda::Place::plain: out += "n"; break;
        case velunda::Place::listed: out += "'x'"; break;
        case velunda::Place::quoted:
        case velunda::Place::comment: out += "x"; break;
      }
    }
  }
  out.append(tpl.substr(pos));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& operations = velunda::catalog().at("operations");
  const auto& entry = operations.at(data[0] % operations.size());
  std::string id = entry.at("id").get<std::string>();
  if (id == "custom") return 0;  // its code is the program's by design
  const velunda::OperationInfo* operation = velunda::find_operation(id);
  FUZZ_CHECK(operation != nullptr);

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  Json fields = Json::object();
  if (auto parsed = velunda::parse_json_text(rest); parsed && parsed->is_object()) {
    fields = std::move(*parsed);
    fields.erase("type");
    fields.erase("actions");
  } else {
    for (const auto& field : operation->fields) {
      std::size_t cut = rest.find('\x01');
      fields[field.name] = std::string(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
  }
  std::string code = velunda::python_source_text(velunda::generate_action_code({id, fields}));
  FUZZ_CHECK(code.find('\0') == std::string::npos);
  FUZZ_CHECK(velunda::is_valid_utf8(code));
  if (velunda::misfit_field(*operation, fields)) {
    FUZZ_CHECK(code.starts_with("raise ValueError('"));
    FUZZ_CHECK(skeleton(code) == "NN(Q)");
    return 0;
  }
  std::string got = skeleton(code);
  std::string want = skeleton(expected_code(*operation, fields));
  if (got != want) {
    std::fprintf(stderr, "code: %s\ngot: %s\nwant: %s\n", code.c_str(), got.c_str(), want.c_str());
    FUZZ_CHECK(got == want);
  }
  return 0;
}
