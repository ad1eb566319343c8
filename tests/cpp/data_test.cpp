#include "commands/data.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace velunda {
namespace {

namespace fs = std::filesystem;

// A private folder for the files of one test, removed afterwards.
class DataFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velunda-data-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string file(const std::string& name, std::string_view bytes) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string missing() const { return (folder_ / "missing.csv").string(); }

  fs::path folder_;
};

const std::string no_such_file = "No such file or directory (os error 2)";
const std::string not_utf8 = "stream did not contain valid UTF-8";

TEST_F(DataFiles, LoadCsvReadsTheFileWithItsByteOrderMarkDropped) {
  auto rows = load_csv_data(file("a.csv", "\xEF\xBB\xBFname, city\r\nAnn,\"Berlin, Germany\"\r\n\r\nBob"));
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, (Table{{"name", "city"}, {"Ann", "Berlin, Germany"}, {""}, {"Bob"}}));
}

TEST_F(DataFiles, LoadCsvEmptyFileIsAnEmptyTable) {
  auto rows = load_csv_data(file("empty.csv", ""));
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_TRUE(rows->empty());
}

TEST_F(DataFiles, ReadErrorsNameTheSystemReason) {
  std::string latin1 = file("latin1.csv", "name\ncaf\xE9\n");
  struct Case {
    std::string got, want;
  } cases[] = {
      {load_csv_data(missing()).error(), "Failed to read CSV: " + no_such_file},
      {load_csv_data(latin1).error(), "Failed to read CSV: " + not_utf8},
      {detect_csv_columns(missing()).error(), "Failed to read CSV: " + no_such_file},
      {detect_csv_columns(latin1).error(), "Failed to read CSV: " + not_utf8},
      {load_json_data(missing()).error(), "Failed to read JSON: " + no_such_file},
      {load_json_data(file("latin1.json", "\"caf\xE9\"")).error(), "Failed to read JSON: " + not_utf8},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_TRUE(load_csv_data(folder_.string()).error().starts_with("Failed to read CSV: Is a directory"));
}

TEST_F(DataFiles, DetectColumns) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<std::string> columns;
  } cases[] = {
      {"QuotedNamesWithSpaces", "\"name\" ,\"age\" , city\n1,2,3\n", {"name", "age", "city"}},
      {"SpaceInsideQuotesStays", "\" a \",b", {" a ", "b"}},
      {"QuotedNameWithComma", "\"last, first\",age\n", {"last, first", "age"}},
      {"QuotedNameWithLineBreak", "\"two\nlines\",b\nx,y\n", {"two\nlines", "b"}},
      {"EmptyNamesDropped", "a,,\"\", ,b,\n", {"a", "b"}},
      {"OnlyCommasAndQuotes", ", ,\"\",  \n1,2\n", {}},
      {"BlankFirstLine", "\nname,age\n", {}},
      {"ByteOrderMarkDropped", "\xEF\xBB\xBFname,age\n", {"name", "age"}},
  };
  for (const auto& c : cases) {
    auto columns = detect_csv_columns(file("columns.csv", c.text));
    ASSERT_TRUE(columns.ok()) << c.name << ": " << columns.error();
    EXPECT_EQ(*columns, c.columns) << c.name;
  }
}

TEST_F(DataFiles, DetectColumnsOfAnEmptyFileFails) {
  EXPECT_EQ(detect_csv_columns(file("empty.csv", "")).error(), "CSV file is empty");
  EXPECT_EQ(detect_csv_columns(file("bom.csv", "\xEF\xBB\xBF")).error(), "CSV file is empty");
}

TEST_F(DataFiles, LoadJsonAnswersAnyValue) {
  struct Case {
    std::string_view text;
    Json value;
  } cases[] = {
      {" [1, \"two\", null]\r\n", Json::array({1, "two", nullptr})},
      {"42", 42},
      {"null", nullptr},
      {"{\"b\": 1, \"a\": 2}", Json{{"b", 1}, {"a", 2}}},
  };
  for (const auto& c : cases) {
    auto value = load_json_data(file("value.json", c.text));
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.error();
    EXPECT_EQ(*value, c.value) << c.text;
  }
  auto real = load_json_data(file("real.json", "1.0"));
  ASSERT_TRUE(real.ok());
  EXPECT_TRUE(real->is_number_float());
}

TEST_F(DataFiles, LoadJsonParseErrorsNamePlace) {
  EXPECT_EQ(load_json_data(file("trailing.json", "[1, 2] x")).error(),
            "Failed to parse JSON: trailing characters at line 1 column 8");
  EXPECT_EQ(load_json_data(file("bom.json", "\xEF\xBB\xBF{}")).error(),
            "Failed to parse JSON: expected value at line 1 column 1");
  EXPECT_TRUE(load_json_data(file("empty.json", "")).error().starts_with("Failed to parse JSON: "));
}

TEST_F(DataFiles, LoadJsonNestingLimit) {
  auto nested = [](std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  auto deepest = load_json_data(file("128.json", nested(128, '[', ']')));
  ASSERT_TRUE(deepest.ok()) << deepest.error();
  EXPECT_EQ(load_json_data(file("129.json", nested(129, '[', ']'))).error(),
            "Failed to parse JSON: recursion limit exceeded at line 1 column 129");
  // Far deeper input must be refused, not overflow the reader's stack.
  std::string objects;
  for (int i = 0; i < 200000; ++i) objects += "{\"a\":";
  EXPECT_TRUE(load_json_data(file("deep.json", objects)).error().starts_with("Failed to parse JSON: recursion limit exceeded"));
}

}  // namespace
}  // namespace velunda
