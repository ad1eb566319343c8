// The JSON reader against nlohmann/json on any bytes: both accept or both reject, and an
// accepted text gives the same value; then write, read again: the same value once more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "json_compare.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ours = velunda::parse_json_text(text);
  if (velunda::testing::oracle_applies(text)) {
    auto theirs = velunda::Json::parse(text.begin(), text.end(), nullptr, false);
    FUZZ_CHECK(ours.ok() != theirs.is_discarded());
    if (ours.ok()) FUZZ_CHECK(velunda::testing::same_json(*ours, theirs));
  }
  if (!ours.ok()) return 0;
  for (int indent : {-1, 2}) {
    std::string written;
    velunda::write_json(written, *ours, indent, 0);
    auto again = velunda::parse_json_text(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(velunda::testing::same_json(*ours, *again, /*integers_by_value=*/true));
  }
  return 0;
}
