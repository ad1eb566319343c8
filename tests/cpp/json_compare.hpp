#pragma once
// Comparing the JSON reader with nlohmann/json as an oracle: strict value equality, and
// which texts the oracle can judge.
#include <cstring>
#include <string_view>

#include "models/json_reader.hpp"

namespace velunda::testing {

// Equal kinds, values and key order; floating-point numbers bit for bit, so that -0.0
// differs from 0.0 and 1 from 1.0 (nlohmann's own == counts both pairs equal). Integers
// are held signed or unsigned; with `integers_by_value` only their value counts (the
// integer -0 is held signed, written 0 and read back unsigned).
inline bool same_json(const Json& a, const Json& b, bool integers_by_value = false) {
  if (integers_by_value && a.is_number_integer() && b.is_number_integer()) return a == b;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float: {
      double x = a.get<double>(), y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_json(a[i], b[i], integers_by_value)) return false;
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x.key() != y.key() || !same_json(x.value(), y.value(), integers_by_value)) return false;
      return true;
    }
    default: return a == b;
  }
}

// Where the oracle must not be asked: it skips a leading byte-order mark (the reader
// keeps it, and fails), it takes a NUL byte for the end of the input (the reader reads
// on, and fails on it), and it has no depth limit (the reader stops past 128 levels).
inline bool oracle_applies(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return false;
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace velunda::testing
