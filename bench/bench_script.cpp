// Reading, writing and generating code for large scripts, beside nlohmann/json's own
// parse and dump of the same text as the yardstick.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "commands/recovery.hpp"
#include "models/codegen.hpp"
#include "models/script.hpp"

namespace {

using namespace velunda;

Action make_action(int i, int depth = 0) {
  switch (i % 5) {
    case 0: return {"click", Json{{"x", i}, {"y", i * 2}, {"button", "left"}, {"duration", 0}}};
    case 1:
      return {"typetext", Json{{"text", "Hello world number " + std::to_string(i) + " it's here"}, {"interval", 0.05}}};
    case 2:
      return {"read_csv", Json{{"var_name", "df"},
                               {"file_path", "C:\\data\\input_" + std::to_string(i) + ".csv"},
                               {"delimiter", ";"},
                               {"encoding", "auto"}}};
    case 3: return {"wait", Json{{"duration", 1.5}}};
    default: {
      // A loop holding three steps, and one more loop level below it.
      Json nested = Json::array();
      for (int k = 1; k <= 3; ++k) nested.push_back(action_to_json(make_action(i + k, depth + 1)));
      if (depth == 0) nested.push_back(action_to_json(make_action(i, depth + 1)));
      return {"loop", Json{{"iterations", 3}, {"data_source", ""}, {"actions", nested}}};
    }
  }
}

AutomationScript make_script(int actions) {
  AutomationScript script{"Benchmark", "A large script", {}, "2025-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z",
                          "1.0.0"};
  for (int i = 0; i < actions; ++i) script.actions.push_back(make_action(i));
  return script;
}

const std::string& big_text() {
  static const std::string text = script_to_text(make_script(50'000));
  return text;
}

void BM_ReadScript(benchmark::State& state) {
  const auto& text = big_text();
  for (auto _ : state) benchmark::DoNotOptimize(script_from_text(text));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = big_text();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
}

void BM_WriteScript(benchmark::State& state) {
  auto script = script_from_text(big_text());
  for (auto _ : state) benchmark::DoNotOptimize(script_to_text(*script));
}

void BM_NlohmannDump(benchmark::State& state) {
  auto value = nlohmann::ordered_json::parse(big_text());
  for (auto _ : state) benchmark::DoNotOptimize(value.dump(2));
}

void BM_GenerateProgram(benchmark::State& state) {
  auto script = make_script(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(generate_program(script));
  // Time per action, comparable across sizes.
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DumpDocumentJson(benchmark::State& state) {
  auto value = script_to_json(make_script(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(value.dump(2));
}

// A typed text inside a row loop: plain text (range 0) against a run of "{" closed by
// one "}" (range 1), the worst case for the placeholder scan. Both should grow linearly.
void BM_RowLoopText(benchmark::State& state) {
  auto length = static_cast<std::size_t>(state.range(0));
  std::string text = state.range(1) == 0 ? std::string(length, 'a') : std::string(length - 1, '{') + "}";
  Json nested = Json::array({Json{{"type", "typetext"}, {"text", text}, {"interval", 0}}});
  Action loop{"loop_rows", Json{{"var_name", "df"}, {"actions", nested}}};
  for (auto _ : state) benchmark::DoNotOptimize(generate_action_code(loop));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

}  // namespace

BENCHMARK(BM_RowLoopText)->ArgsProduct({{100'000, 1'600'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
// A state folder of the benchmark's own for the recovery files, removed at exit.
void use_own_state_folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunda-bench-state-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return pattern;
  }();
}

// The backend's recovery write of the whole document (the file written and replaced);
// per_action compares the sizes.
void BM_RecoveryWrite(benchmark::State& state) {
  use_own_state_folder();
  auto script = make_script(static_cast<int>(state.range(0)));
  for (auto _ : state)
    if (!write_recovery_file(script, std::nullopt)) state.SkipWithError("the recovery write failed");
  state.counters["per_action"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GenerateProgram)->Arg(100)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoveryWrite)->Arg(100)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpDocumentJson)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
