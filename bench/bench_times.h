#pragma once
// Runs every registered benchmark with the usual console output and keeps the time per
// iteration (seconds) of each, keyed by function name, for a summary printed afterwards.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quorvane::bench {

// Which time counts for a benchmark that does not measure itself (manual time always wins).
enum class Clock { cpu, real };

inline std::map<std::string, double> run_benchmarks(int& argc, char** argv, Clock clock) {
  class Recorder : public benchmark::ConsoleReporter {
   public:
    explicit Recorder(Clock c) : clock_(c) {}
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const auto& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
        const bool manual = run.run_name.str().find("manual_time") != std::string::npos;
        const double total = manual || clock_ == Clock::real ? run.real_accumulated_time : run.cpu_accumulated_time;
        seconds[run.run_name.function_name] = total / static_cast<double>(run.iterations);
      }
      ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;

   private:
    Clock clock_;
  };

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) std::exit(1);
  Recorder recorder(clock);
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();
  return recorder.seconds;
}

}  // namespace quorvane::bench
