/*
 * Checks the operation catalog compiled into the program: its contents and order, the lookup by
 * id, and that its text equals the JSON file in the source tree. The tests read the shared catalog
 * without changing it, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "models/catalog.hpp"
#include "models/json_reader.hpp"
#include "models/json_writer.hpp"

namespace velunda {
namespace {

TEST(Catalog, HoldsTheEighteenOperationsInOrder) {
  const auto& operations = catalog().at("operations");
  std::vector<std::string> ids;
  for (const auto& op : operations) ids.push_back(op.at("id").get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"click", "keypress", "typetext", "wait", "loop", "comment", "custom",
                                           "read_csv", "read_excel", "save_csv", "save_excel", "join", "append",
                                           "filter", "select_columns", "loop_columns", "loop_rows", "copy_file"}));
}

TEST(Catalog, LookupIsExact) {
  for (const auto* id : {"click", "copy_file", "loop_rows", "wait"}) EXPECT_NE(find_operation(id), nullptr) << id;
  for (const auto* id : {"Click", " click", "click ", "", "unknown"}) EXPECT_EQ(find_operation(id), nullptr) << id;
}

// The lookup result is dereferenced unchecked, so each listed id must be found by find_operation.
TEST(Catalog, NestedFlagOnlyOnTheThreeLoops) {
  for (const auto& op : catalog().at("operations")) {
    auto id = op.at("id").get<std::string>();
    bool loop = id == "loop" || id == "loop_columns" || id == "loop_rows";
    EXPECT_EQ(find_operation(id)->has_nested_actions, loop) << id;
  }
}

TEST(Catalog, WaitDefaultIsWrittenAsFloatingPoint) {
  std::string text(catalog_text);
  EXPECT_NE(text.find("\"default\": 1.0,"), std::string::npos);
  auto parsed = parse_json_text(text);
  ASSERT_TRUE(parsed.ok());
  // Index 3 is wait, the fourth id in the order test; moving operations means changing this index
  // too.
  const auto& wait = (*parsed)["operations"][3]["fields"][0];
  EXPECT_TRUE(wait["default"].is_number_float());
  // Written back as "1.0", not "1", so the value stays a float through reading and writing.
  EXPECT_EQ(json_text((*parsed)["operations"][3]["fields"][0]["default"]), "1.0");
}

TEST(Catalog, CompiledTextIsTheSharedFile) {
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
  std::ifstream file(VELUNDA_SOURCE_DIR "/catalog/operations.json", std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  EXPECT_EQ(buffer.str(), std::string(catalog_text));
}

}  // namespace
}  // namespace velunda
