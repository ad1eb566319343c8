// The answer of load_csv_data for a generated CSV of about 100 MB (1.4 million rows, quoted
// cells with commas, doubled quotes and line breaks, non-ASCII text), beside Python's csv
// module reading the same file into lists and writing them as JSON; and the preview's table
// answer from the largest output a preview may give. Each runs in a child process of its
// own so that its peak resident memory can be taken from wait4. The time is the work alone,
// taken inside the child; process_s is the child's whole life, interpreter start included.
// The figures are printed after the table with the targets they are held to.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "commands/data.hpp"
#include "commands/file_io.hpp"
#include "models/preview.hpp"
#include "models/table.hpp"
#include "models/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velunda;

constexpr int row_count = 1'400'000;
// What a preview's output may hold at most (PreviewLimits::output_bytes).
constexpr std::size_t preview_output_bytes = std::size_t{64} << 20;

struct BenchFile {
  fs::path folder;
  fs::path csv;
  fs::path preview_output;
  std::uintmax_t bytes = 0;
  std::uintmax_t preview_bytes = 0;
};

// One row of about 70 bytes: every 10th city quoted for its comma, every 25th note with
// doubled quotes, every 100th note across two lines, a third of the names not ASCII.
void append_row(std::string& out, int i) {
  static const char* const names[] = {"Jürgen Weiß", "Ana", "Zoë Øster", "Kim", "Łukasz", "Bo", "Renée"};
  out += std::to_string(i);
  out += ',';
  out += names[i % 7];
  out += i % 10 == 0 ? ",\"Köln, Germany\"," : ",Hamburg Nord,";
  out += std::to_string(i % 9973) + "." + std::to_string(i % 100);
  out += ",2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + ",";
  if (i % 100 == 0)
    out += "\"first line\nsecond\"";
  else if (i % 25 == 0)
    out += "\"said \"\"fine\"\"\"";
  else
    out += "regular note without quotes";
  out += '\n';
}

BenchFile make_files() {
  BenchFile file;
  std::string pattern = (fs::temp_directory_path() / "velunda-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  file.folder = pattern;
  file.csv = file.folder / "rows.csv";
  file.preview_output = file.folder / "preview.out";
  {
    std::ofstream out(file.csv, std::ios::binary);
    std::string chunk = "id,name,city,amount,date,note\n";
    for (int i = 0; i < row_count; ++i) {
      append_row(chunk, i);
      if (chunk.size() > (1 << 20)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  {
    // The output of the preview's program: steps' own lines, the table between the markers.
    std::ofstream out(file.preview_output, std::ios::binary);
    std::string chunk = "loaded\n__DATAFRAME_START__\nid,name,city,amount,date,note\n";
    std::size_t written = 0;
    std::string end = "\n__DATAFRAME_END__\n";
    for (int i = 0;; ++i) {
      std::size_t before = chunk.size();
      append_row(chunk, i);
      if (written + chunk.size() + end.size() > preview_output_bytes) {
        chunk.resize(before);
        break;
      }
      if (chunk.size() > (1 << 20)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
        chunk.clear();
      }
    }
    chunk += end;
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  file.bytes = fs::file_size(file.csv);
  file.preview_bytes = fs::file_size(file.preview_output);
  return file;
}

const BenchFile& bench_files() {
  static const BenchFile file = make_files();
  return file;
}

struct ChildRun {
  double work_seconds;      // the work alone, timed inside the child
  double work_cpu_seconds;  // the processor time of that work, which waits for a busy machine do not inflate
  double process_seconds;   // the whole child: start, work, exit
  double peak_mb;
};

// Runs `work` in a forked child with its standard output on a pipe. `work` writes the
// seconds its work took, wall and processor time, as text; the parent adds the child's wall time and peak
// resident memory from wait4.
template <class Work>
ChildRun in_child(Work work) {
  int out[2];
  if (::pipe(out) != 0) std::abort();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    int code = work();
    std::fflush(stdout);
    ::_exit(code);
  }
  ::close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  double process_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) std::abort();
  std::size_t after_wall = 0;
  double wall = std::stod(text, &after_wall);
  double cpu = std::stod(text.substr(after_wall));
  return {wall, cpu, process_seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The best of each benchmark's runs, for the summary.
struct Best {
  double seconds = 1e300;
  double cpu_seconds = 1e300;
  double peak_mb = 1e300;
};
Best csv_answer, python_csv, preview_answer;

void report(benchmark::State& state, const ChildRun& run, double file_bytes, Best& best) {
  state.SetIterationTime(run.work_seconds);
  state.counters["cpu_s"] = run.work_cpu_seconds;
  state.counters["process_s"] = run.process_seconds;
  state.counters["peak_MB"] = run.peak_mb;
  state.counters["file_MB"] = file_bytes / 1048576.0;
  best.seconds = std::min(best.seconds, run.work_seconds);
  best.cpu_seconds = std::min(best.cpu_seconds, run.work_cpu_seconds);
  best.peak_mb = std::min(best.peak_mb, run.peak_mb);
}

// Wall and processor time since a start, printed for the parent.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  void print() const {
    double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    double cpu_seconds = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    std::printf("%.6f %.6f\n", wall_seconds, cpu_seconds);
  }
};

// What the shell does for the page's call: the answer text, with its envelope, checked
// for valid UTF-8 as the reply is.
int answer_in_child(const char* command, const Json& args) {
  Stopwatch watch;
  std::string out = "{\"ok\":true,\"value\":";
  if (!write_command_answer(command, args, CommandContext{}, out)) return 1;
  out.push_back('}');
  if (!is_valid_utf8(out)) return 1;
  watch.print();
  return 0;
}

void BM_LoadCsvAnswer(benchmark::State& state) {
  const auto& file = bench_files();
  for (auto _ : state)
    report(state, in_child([&] {
             return answer_in_child("load_csv_data", {{"path", file.csv.string()}});
           }),
           static_cast<double>(file.bytes), csv_answer);
}

void BM_PythonCsvModuleToJson(benchmark::State& state) {
  const auto& file = bench_files();
  std::string script =
      "import csv, json, sys, time\n"
      "start, start_cpu = time.perf_counter(), time.process_time()\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f))\n"
      "text = json.dumps(rows, ensure_ascii=False, separators=(',', ':'))\n"
      "print(f'{time.perf_counter() - start:.6f} {time.process_time() - start_cpu:.6f}', flush=True)\n"
      "assert len(rows) == " +
      std::to_string(row_count + 1) + "\n";
  for (auto _ : state)
    report(state, in_child([&] {
             ::execlp("python3", "python3", "-c", script.c_str(), file.csv.c_str(), nullptr);
             return 127;
           }),
           static_cast<double>(file.bytes), python_csv);
}

// The preview's table answer from its program's output as the run hands it over: read
// whole (the run's output is held as one text), then written out as the answer.
void BM_PreviewTableAnswer(benchmark::State& state) {
  const auto& file = bench_files();
  for (auto _ : state)
    report(state, in_child([&] {
             auto output = read_file(file.preview_output);
             if (!output) return 1;
             Stopwatch watch;
             std::string out = "{\"ok\":true,\"value\":";
             auto table = preview_table_text(*output);
             if (!table) return 1;
             write_csv_json(out, *table, ',', false);
             out.push_back('}');
             watch.print();
             return 0;
           }),
           static_cast<double>(file.preview_bytes), preview_answer);
}

BENCHMARK(BM_LoadCsvAnswer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonCsvModuleToJson)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewTableAnswer)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

const char* verdict(bool holds) { return holds ? "holds" : "MISSED"; }

void print_summary() {
  const auto& file = bench_files();
  double file_mb = static_cast<double>(file.bytes) / 1048576.0;
  double preview_mb = static_cast<double>(file.preview_bytes) / 1048576.0;
  std::printf("\nCSV file: %.1f MB, %d rows\n", file_mb, row_count + 1);
  if (csv_answer.seconds < 1e300 && python_csv.seconds < 1e300) {
    // Processor time decides: on a machine others share, wall time mostly counts waits.
    double speedup = python_csv.cpu_seconds / csv_answer.cpu_seconds;
    std::printf(
        "load_csv_data answer %.2f s processor time (%.2f s wall), Python csv + json %.2f s (%.2f s wall): "
        "%.1fx faster (target >= 5x: %s)\n",
        csv_answer.cpu_seconds, csv_answer.seconds, python_csv.cpu_seconds, python_csv.seconds, speedup,
        verdict(speedup >= 5.0));
  }
  if (csv_answer.peak_mb < 1e300) {
    double ratio = csv_answer.peak_mb / file_mb;
    std::printf("load_csv_data peak memory %.0f MB = %.2fx the file (target <= 3x: %s)\n", csv_answer.peak_mb, ratio,
                verdict(ratio <= 3.0));
  }
  if (preview_answer.peak_mb < 1e300) {
    double ratio = preview_answer.peak_mb / preview_mb;
    std::printf(
        "preview table answer from %.1f MB of output: %.2f s processor time, peak memory %.0f MB = %.2fx the output "
        "(target <= 3x: %s)\n",
        preview_mb, preview_answer.cpu_seconds, preview_answer.peak_mb, ratio, verdict(ratio <= 3.0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  std::error_code ignored;
  fs::remove_all(bench_files().folder, ignored);
  return 0;
}
