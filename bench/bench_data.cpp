// load_csv_data on a generated 100 MB CSV (one million rows, quoted cells among them),
// beside Python's csv module reading the same file into lists. Each reader runs in a
// child process of its own so that its peak resident memory can be taken from wait4.
// The time is the read alone, taken inside the child; process_s is the child's whole
// life, interpreter start and freeing of the rows included.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commands/data.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velunda;

constexpr int row_count = 1'000'000;

struct BenchFile {
  fs::path folder;
  fs::path csv;
  std::uintmax_t bytes = 0;
};

// Rows of about 100 bytes: every 10th city quoted for its comma, every 25th note with
// doubled quotes, every 100th note across two lines.
BenchFile make_file() {
  BenchFile file;
  std::string pattern = (fs::temp_directory_path() / "velunda-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  file.folder = pattern;
  file.csv = file.folder / "rows.csv";
  std::ofstream out(file.csv, std::ios::binary);
  std::string chunk;
  chunk += "id,name,city,amount,date,note\n";
  for (int i = 0; i < row_count; ++i) {
    chunk += std::to_string(i);
    chunk += ",Customer number ";
    chunk += std::to_string(i * 7 % 100000);
    chunk += i % 10 == 0 ? ",\"Berlin, Germany\"," : ",Hamburg,";
    chunk += std::to_string(i % 9973) + "." + std::to_string(i % 100);
    chunk += ",2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + ",";
    if (i % 100 == 0)
      chunk += "\"first line\nsecond line of the note\"";
    else if (i % 25 == 0)
      chunk += "\"she said \"\"fine\"\" and left early\"";
    else
      chunk += "regular note text without any quoting at all";
    chunk += '\n';
    if (chunk.size() > (1 << 20)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  out.close();
  file.bytes = fs::file_size(file.csv);
  return file;
}

const BenchFile& bench_file() {
  static const BenchFile file = make_file();
  return file;
}

// Heap bytes held by a table: row vectors, their string objects and long strings' buffers.
double table_bytes(const Table& table) {
  double bytes = static_cast<double>(table.capacity() * sizeof(Table::value_type));
  std::string empty;
  for (const auto& row : table) {
    bytes += static_cast<double>(row.capacity() * sizeof(std::string));
    for (const auto& cell : row)
      if (cell.capacity() > empty.capacity()) bytes += static_cast<double>(cell.capacity() + 1);
  }
  return bytes;
}

struct ChildRun {
  double read_seconds;     // the read alone, timed inside the child
  double process_seconds;  // the whole child: start, read, freeing, exit
  double peak_mb;
};

// Runs `work` in a forked child with its standard output on a pipe. `work` writes the
// seconds its read took as text; the parent adds the child's wall time and peak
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
  return {std::stod(text), process_seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void report(benchmark::State& state, const ChildRun& run) {
  state.SetIterationTime(run.read_seconds);
  state.counters["process_s"] = run.process_seconds;
  state.counters["peak_MB"] = run.peak_mb;
  state.counters["file_MB"] = static_cast<double>(bench_file().bytes) / 1048576.0;
}

void BM_LoadCsvData(benchmark::State& state) {
  const auto& file = bench_file();
  for (auto _ : state)
    report(state, in_child([&] {
             auto start = std::chrono::steady_clock::now();
             auto rows = load_csv_data(file.csv.string());
             double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
             std::printf("%.6f\n", seconds);
             return rows.ok() ? 0 : 1;
           }));
  // Measured after the runs: a parent holding the freed table would make every child
  // page copy-on-write.
  auto answer = load_csv_data(file.csv.string());
  if (!answer || answer->size() != row_count + 1) std::abort();
  state.counters["answer_MB"] = table_bytes(*answer) / 1048576.0;
}

void BM_PythonCsvModule(benchmark::State& state) {
  const auto& file = bench_file();
  std::string script =
      "import csv, sys, time\n"
      "start = time.perf_counter()\n"
      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
      "    rows = list(csv.reader(f))\n"
      "print(f'{time.perf_counter() - start:.6f}', flush=True)\n"
      "assert len(rows) == " +
      std::to_string(row_count + 1) + "\n";
  for (auto _ : state)
    report(state, in_child([&] {
             ::execlp("python3", "python3", "-c", script.c_str(), file.csv.c_str(), nullptr);
             return 127;
           }));
}

BENCHMARK(BM_LoadCsvData)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonCsvModule)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(bench_file().folder, ignored);
  return 0;
}
