// The preview output parser on any text: a table comes only from between the markers
// and never holds more than the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "models/preview.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  auto table = velunda::read_preview_output(output);
  if (!table) return 0;  // an error line may carry any text, an empty one included
  // The table lies between the markers, so the text holds both of them.
  FUZZ_CHECK(output.find(velunda::preview_start_marker) != std::string_view::npos);
  FUZZ_CHECK(output.find(velunda::preview_end_marker) != std::string_view::npos);
  std::size_t cell_bytes = 0;
  for (const auto& row : *table)
    for (const auto& cell : row) cell_bytes += cell.size();
  FUZZ_CHECK(cell_bytes <= size);
  return 0;
}
