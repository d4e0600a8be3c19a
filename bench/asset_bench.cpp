// Asset table benchmarks: lookup time per key over every key of the real table, and decode
// throughput of its largest file against Debian's `brotli -d` on the same stream.
// Run: bench/run.sh (or build/bench/asset_bench after a build).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "context/asset_source.h"
#include "context/web_assets.h"
#include "bench/bench_times.h"
#include "bench/ratio_report.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvane::AssetTable;
using quorvane::StoredBytes;

const AssetTable kTable = quorvane::web_asset_table();

// Sizes are compared after decoding, so largest means the most output, not the longest stream. The
// two paths name temporary copies of the stored streams for the command-line tool; main deletes
// them at the end.
struct Streams {
  std::string largest_key;
  StoredBytes largest, smallest;
  std::size_t largest_decoded = 0;
  fs::path largest_file, smallest_file;
};

// The process id keeps runs going on at the same time apart: process 4120 writes
// quorvane-bench-4120-largest.br. The stream is flushed and closed when out goes out of scope,
// before another process opens the file.
fs::path write_stream(const std::string& name, StoredBytes bytes) {
  const fs::path path = fs::temp_directory_path() /
                        ("quorvane-bench-" + std::to_string(::getpid()) + "-" + name + ".br");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The first call decodes every file of the table and writes the two streams; later calls return
// the same object. Code that measures takes it before its timing starts, so that this work is not
// counted.
const Streams& streams() {
  static const Streams s = [] {
    Streams r;
    const auto source = quorvane::make_asset_source(kTable);
    std::size_t smallest = SIZE_MAX;
    for (const auto& slot : source->list_files()) {
      const std::size_t decoded = source->decode_file(slot.key).value().size();
      // Strict comparisons keep the first of equal sizes: decoded sizes 300, 900, 900 pick the
      // second file as largest and the first as smallest.
      if (decoded > r.largest_decoded) {
        r.largest_decoded = decoded;
        r.largest_key = slot.key;
        r.largest = slot.value.bytes;
      }
      if (decoded < smallest) {
        smallest = decoded;
        r.smallest = slot.value.bytes;
      }
    }
    r.largest_file = write_stream("largest", r.largest);
    r.smallest_file = write_stream("smallest", r.smallest);
    return r;
  }();
  return s;
}

void BM_LookupEveryKey(benchmark::State& state) {
  // The keys are copied before the loop, so only the lookups are timed. One iteration is a pass
  // over all keys, which is why main divides by the number of slots.
  std::vector<std::string> keys;
  for (const auto& slot : kTable.files.slots) keys.emplace_back(slot.key);
  for (auto _ : state) {
    for (const auto& key : keys) benchmark::DoNotOptimize(kTable.files.find(key));
  }
  state.counters["keys"] = static_cast<double>(keys.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_LookupEveryKey);

void BM_DecodeLargest(benchmark::State& state) {
  const auto source = quorvane::make_asset_source(kTable);
  const Streams& s = streams();
  for (auto _ : state) benchmark::DoNotOptimize(source->decode_file(s.largest_key));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.largest_decoded));
  state.SetLabel(s.largest_key);
}
BENCHMARK(BM_DecodeLargest)->Unit(benchmark::kMillisecond);

// One `brotli -d -c <file>` with its output to /dev/null; returns the command's CPU seconds,
// which a loaded machine disturbs less than its wall time.
double run_brotli_cli(const fs::path& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = file.string();
  char arg0[] = "brotli", arg1[] = "-d", arg2[] = "-c";
  char* argv[] = {arg0, arg1, arg2, path.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "brotli", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  // Order matters: after a failed spawn there is no child to wait for. wait4 fills usage for this
  // child alone, where getrusage with RUSAGE_CHILDREN would add up the earlier ones too. A child
  // ended by a signal counts as a failure.
  if (rc != 0 || ::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("brotli -d failed");
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_BrotliCliLargest(benchmark::State& state) {
  const Streams& s = streams();
  // The child's CPU seconds become the iteration's time, through UseManualTime below, so this
  // process's own waiting is not counted.
  for (auto _ : state) state.SetIterationTime(run_brotli_cli(s.largest_file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.largest_decoded));
}
BENCHMARK(BM_BrotliCliLargest)->Unit(benchmark::kMillisecond)->UseManualTime();

// The command's start-up cost, measured on the table's smallest file and taken off above.
void BM_BrotliCliStartup(benchmark::State& state) {
  const Streams& s = streams();
  for (auto _ : state) state.SetIterationTime(run_brotli_cli(s.smallest_file));
}
BENCHMARK(BM_BrotliCliStartup)->Unit(benchmark::kMillisecond)->UseManualTime();

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The goal's ratio, taken round by round: one decode of the largest file through the asset
// source, `brotli -d` on its stream and the command's start-up on the smallest, in turn, so a
// change in the machine's load hits all three alike; the median of the rounds' ratios.
double decode_ratio_in_turn(int rounds) {
  const auto source = quorvane::make_asset_source(kTable);
  const Streams& s = streams();
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    const double t0 = thread_seconds();
    auto bytes = source->decode_file(s.largest_key);
    // Makes the result count as used before the second clock reading. bytes is freed at the end of
    // the round, so its release is not timed.
    benchmark::DoNotOptimize(bytes);
    const double ours = thread_seconds() - t0;
    const double cli = run_brotli_cli(s.largest_file) - run_brotli_cli(s.smallest_file);
    // Above 1 the asset source is the faster one: 0.030 s against 0.025 s gives 1.2. The floor
    // keeps the ratio positive when noise makes the start-up run cost more than the large decode.
    ratios.push_back(std::max(cli, 1e-9) / ours);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 21 rounds this is index 10, the middle one. rounds must be at least 1, or there is no
  // element to take.
  return ratios[ratios.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const auto t = quorvane::bench::run_benchmarks(argc, argv, quorvane::bench::Clock::cpu);

  const Streams& s = streams();
  std::printf("\n");
  // A filter on the command line can leave benchmarks out, and at() throws for a missing name, so
  // each block checks its names first.
  if (t.count("BM_LookupEveryKey")) {
    const double per_key = t.at("BM_LookupEveryKey") / static_cast<double>(kTable.files.slots.size()) * 1e9;
    std::printf("lookup: %.1f ns per key over %zu keys (goal: under 50 ns)\n", per_key, kTable.files.slots.size());
  }
  bool met = true;
  const char* ours = "BM_DecodeLargest";
  const char* cli = "BM_BrotliCliLargest";
  const char* startup = "BM_BrotliCliStartup";
  if (t.count(ours) && t.count(cli) && t.count(startup)) {
    const double mb = static_cast<double>(s.largest_decoded) / 1e6;
    const double cli_decode = std::max(t.at(cli) - t.at(startup), 1e-9);
    std::printf("decode %s (%.1f MB): %.0f MB/s; brotli -d %.0f MB/s (%.0f MB/s with its start-up)\n",
                s.largest_key.c_str(), mb, mb / t.at(ours), mb / cli_decode, mb / t.at(cli));
    std::printf("decode against brotli -d, separate runs: %.2f (%.2f with its start-up)\n", cli_decode / t.at(ours),
                t.at(cli) / t.at(ours));
    // Only this ratio decides the exit code; the lookup goal is just printed. At 0.9 the asset
    // source may use up to about 1.11 times the command's CPU time.
    met = quorvane::bench::report_ratio("asset decode / brotli -d, median of 21 rounds in turn",
                                        decode_ratio_in_turn(21), 0.9, quorvane::bench::Goal::at_least);
  }
  fs::remove(s.largest_file);
  fs::remove(s.smallest_file);
  return met ? 0 : 1;
}
