// Placeholder until this command family is built: every handler answers an error text.
#include "commands/data.hpp"

namespace velunda {
namespace {
Error not_built(const char* name) { return error(std::string(name) + " is not available in this build yet"); }
}  // namespace


Result<Table> load_csv_data(const std::string&) { return not_built("load_csv_data"); }
Result<std::vector<std::string>> detect_csv_columns(const std::string&) { return not_built("detect_csv_columns"); }
Result<Json> load_json_data(const std::string&) { return not_built("load_json_data"); }
Result<Table> execute_until_step(const std::vector<Action>&, std::uint64_t, const std::string&) { return not_built("execute_until_step"); }

}  // namespace velunda
