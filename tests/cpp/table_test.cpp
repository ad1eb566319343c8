/*
 * Checks how CSV text becomes rows of cells, both for a whole text at once and record by record
 * with a row that the caller reuses. The whole-text cases sit in one array and run as separately
 * named tests, each comparing the complete table, so a missing or extra cell fails as well as a
 * wrong one. Dropping a byte order mark is a step of its own, tested apart from the reader.
 */
#include "models/table.hpp"

#include <gtest/gtest.h>

namespace velunda {
namespace {

struct CsvCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string_view text;
  Table rows;
};

// An opening quote with no closing one is ordinary text, and its cell ends at the next comma or
// line feed. In the last case the second cell therefore keeps all its quotes, while the next line
// begins with a complete empty quoted cell followed by c, which gives just c.
const CsvCase csv_cases[] = {
    {"EmptyTextHasNoRows", "", {}},
    {"LoneLineFeedIsOneEmptyCell", "\n", {{""}}},
    {"CrLfLines", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
    {"LastLineWithoutLineFeed", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
    {"BlankLineIsOneEmptyCell", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
    {"EmptyCellsAndTrailingComma", "a,,b,\n", {{"a", "", "b", ""}}},
    {"TrailingCommaAtEndOfText", "a,", {{"a", ""}}},
    {"SpacesAroundCells", "x, y ,z", {{"x", "y", "z"}}},
    {"UnicodeWhiteSpaceTrimmed", "\xC2\xA0x\xE2\x80\x83,\ty\v,\xE3\x80\x80", {{"x", "y", ""}}},
    {"ByteOrderMarkIsNotWhiteSpace",
     "a,\xEF\xBB\xBF"
     "b",
     {{"a",
       "\xEF\xBB\xBF"
       "b"}}},
    {"RowsOfUnequalLength", "a,b,c\n1\n", {{"a", "b", "c"}, {"1"}}},
    {"QuotedComma", "\"Berlin, Germany\",3", {{"Berlin, Germany", "3"}}},
    {"DoubledQuotes", "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
    {"EmptyQuotedCell", "\"\",a", {{"", "a"}}},
    {"LineBreakInQuotes", "\"a\nb\",c\nd", {{"a\nb", "c"}, {"d"}}},
    {"CrLfInQuotesKept", "\"a\r\nb\"\r\nc\r\n", {{"a\r\nb"}, {"c"}}},
    {"SpaceOutsideQuotesTrimmedInsideKept", " \" a \" ,b", {{" a ", "b"}}},
    {"QuoteInsideCellIsPlain", "a\"b,c\"", {{"a\"b", "c\""}}},
    {"TextAfterClosingQuoteKept", "\"ab\"cd,e", {{"abcd", "e"}}},
    {"UnclosedQuoteIsPlainText", "\"abc,d\ne", {{"\"abc", "d"}, {"e"}}},
    {"UnclosedQuoteAfterDoubledQuotes", "x,\"a\"\"b\n\"\"c", {{"x", "\"a\"\"b"}, {"c"}}},
};

class CsvTable : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvTable, ReadsRows) { EXPECT_EQ(read_csv_table(GetParam().text), GetParam().rows); }

INSTANTIATE_TEST_SUITE_P(Cases, CsvTable, testing::ValuesIn(csv_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each call replaces the row's cells: a row used again holds the next record only.
TEST(CsvReader, StopsAfterTheFirstRecordWhenAsked) {
  // The line feed inside the quotes does not end the record, so the first call must go past it to
  // the second line.
  CsvReader reader("\"multi\nline\",b\nc,d\n");
  std::vector<std::string> row;
  ASSERT_TRUE(reader.next_record(row));
  EXPECT_EQ(row, (std::vector<std::string>{"multi\nline", "b"}));
  ASSERT_TRUE(reader.next_record(row));
  EXPECT_EQ(row, (std::vector<std::string>{"c", "d"}));
  EXPECT_FALSE(reader.next_record(row));
  // The call that finds no further record also empties the row, so no cells of the last one stay
  // behind.
  EXPECT_TRUE(row.empty());
}

TEST(ByteOrderMark, DroppedOnlyAtTheStart) {
  EXPECT_EQ(drop_byte_order_mark("\xEF\xBB\xBFname,age"), "name,age");
  EXPECT_EQ(drop_byte_order_mark("name,\xEF\xBB\xBF"), "name,\xEF\xBB\xBF");
  // Two of the mark's three bytes are not a mark and stay.
  EXPECT_EQ(drop_byte_order_mark("\xEF\xBB"), "\xEF\xBB");
}

}  // namespace
}  // namespace velunda
