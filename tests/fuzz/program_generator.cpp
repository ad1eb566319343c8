// The program generator on any document: the input is read as a script, or, when it is
// no script, placed as the text of a typed step, a custom step and a comment inside a row
// loop, where placeholders are scanned. Generation never fails, and every program has
// its frame around the actions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "models/codegen.hpp"
#include "models/preview.hpp"

namespace {

velunda::AutomationScript document_from(std::string_view input) {
  if (auto script = velunda::script_from_text(input)) return std::move(*script);
  velunda::Json nested = velunda::Json::array();
  nested.push_back({{"type", "typetext"}, {"text", std::string(input)}, {"interval", 0}});
  nested.push_back({{"type", "custom"}, {"code", std::string(input)}});
  nested.push_back({{"type", "comment"}, {"text", std::string(input)}});
  velunda::AutomationScript script;
  script.name = std::string(input);
  script.actions.push_back({"loop_rows", velunda::Json{{"var_name", "df"}, {"actions", nested}}});
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto script = document_from(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string program = velunda::generate_program(script);
  FUZZ_CHECK(program.ends_with("\n\n\nif __name__ == '__main__':\n    main()\n"));
  FUZZ_CHECK(program.find("\ndef main():\n    \"\"\"Main automation script\"\"\"\n") != std::string::npos);
  (void)velunda::preview_program(script.actions, 1'000, "df");
  return 0;
}
