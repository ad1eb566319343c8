// The CSV reader on any text: the table of a whole text and record by record (the
// column detection's way) agree, and no cell holds more than the text had.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "models/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = velunda::drop_byte_order_mark(std::string_view(reinterpret_cast<const char*>(data), size));
  velunda::Table table = velunda::read_csv_table(text);
  velunda::CsvReader reader(text);
  std::vector<std::string> row;
  std::size_t records = 0;
  while (reader.next_record(row)) {
    FUZZ_CHECK(records < table.size());
    FUZZ_CHECK(row == table[records]);
    ++records;
  }
  FUZZ_CHECK(records == table.size());
  // Cells are pieces of the text (less quotes and trimmed space): never more of it.
  std::size_t cell_bytes = 0;
  for (const auto& cells : table) {
    FUZZ_CHECK(!cells.empty());
    for (const auto& cell : cells) cell_bytes += cell.size();
  }
  FUZZ_CHECK(cell_bytes <= text.size());
  return 0;
}
