// Writing JSON by the file format's rules: two-space indentation or compact, keys in
// stored order, the string escapes of the format, and the shared number text.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "models/json_writer.hpp"

namespace velunda {

// Appends JSON text to one string owned by the caller, so nested values are written in place
// without building text for each part. write_json switches on the value's type and calls itself
// for elements and members, passing strings and keys to write_json_string and floats to
// number_text. json_text starts that recursion at level 0 with an empty string. The indent passes
// down unchanged while the level grows by one per container.
void write_json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t run = 0;  // start of the pending run of characters written as they are
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The unsigned type of c matters: bytes from 0x80 up, as in UTF-8 sequences, pass through,
    // while a signed char would make them negative and send them to the escapes.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // For a"b the quote at i = 1 flushes "a" and sets run to 2; the append after the loop then
    // writes "b".
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

namespace {

void newline(std::string& out, int indent, int level) {
  if (indent < 0) return;
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

}  // namespace

std::string number_text(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  double magnitude = std::fabs(value);
  // Zero is tested apart because it lies below 1e-5 and would otherwise come out in scientific
  // form.
  if (magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, end);
    // Shortest fixed output for 5.0 is "5"; the added ".0" makes it read back as a float, not an
    // integer.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string text(buf, end);
  // to_chars writes e+16 and e-07; the format wants e16 and e-7.
  auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = exponent[0] == '-';
  // Skips the plus or minus sign and leading zeros: "-07" gives "7", and the minus is put back
  // from `negative`, so 1.5e-07 becomes 1.5e-7.
  std::size_t digits = exponent.find_first_not_of("+-0");
  return mantissa + "e" + (negative ? "-" : "") + (digits == std::string::npos ? "0" : exponent.substr(digits));
}

void write_json(std::string& out, const Json& value, int indent, int level) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += number_text(value.get<double>()); break;
    case Json::value_t::string: write_json_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, level + 1);
        write_json(out, element, indent, level + 1);
      }
      // The closing bracket goes one level shallower than the elements; an empty array has
      // returned "[]" before this, with no line break inside.
      newline(out, indent, level);
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, indent, level + 1);
        write_json_string(out, key);
        out += indent < 0 ? ":" : ": ";
        write_json(out, member, indent, level + 1);
      }
      newline(out, indent, level);
      out.push_back('}');
      break;
    }
    default: out += "null"; break;  // binary and discarded values never come from a reader
  }
}

std::string json_text(const Json& value, int indent) {
  std::string out;
  write_json(out, value, indent, 0);
  return out;
}

}  // namespace velunda
