// One control_input call from the dispatcher to the injector (recording backend) on the input
// strand, until its answer, against a baseline of the same move executed on the injector
// directly, without dispatch, argument reading, the grant check or the hop to the strand.
// Run: bench/run.sh (or build/bench/control_input_bench).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <future>
#include <map>

#include "commands/control_commands.h"
#include "commands/dispatcher.h"
#include "commands/testing/fake_command_host.h"
#include "bench/bench_times.h"

namespace {

using quorvane::commands::CommandCall;
using quorvane::commands::ReplySlot;
using quorvane::commands::testing::FakeCommandHost;

const std::string kSession = "3f2a6c1e-9b7d-4e21-8c55-0a1b2c3d4e5f";

void BM_ControlInputDispatched(benchmark::State& state) {
  FakeCommandHost host;
  host.control.lock()->emplace(quorvane::commands::ControlGrant{kSession, host.now + std::chrono::hours(1)});
  const nlohmann::json args = {{"session", kSession}, {"event", {{"kind", "move"}, {"x", 0.5}, {"y", 0.25}}}};
  bool ok = true;
  for (auto _ : state) {
    // A fresh call as the bridge would hand it over, answered from the input strand.
    std::promise<bool> answered;
    quorvane::shell::Responder responder([&](bool answered_ok, nlohmann::json) { answered.set_value(answered_ok); });
    quorvane::commands::command_dispatcher(host, CommandCall{"control_input", args, "main", ReplySlot(responder)});
    ok = answered.get_future().get() && ok;
    host.injectors.clear_log();
  }
  if (!ok) state.SkipWithError("control_input was refused");
}
BENCHMARK(BM_ControlInputDispatched);

void BM_MoveOnInjectorDirectly(benchmark::State& state) {
  FakeCommandHost host;
  const quorvane::commands::InputEvent event = quorvane::commands::MoveEvent{0.5, 0.25};
  for (auto _ : state) {
    auto injector = host.injectors.create();
    benchmark::DoNotOptimize(quorvane::commands::execute_input_event(*injector.value(), event));
    injector.value().reset();
    host.injectors.clear_log();
  }
}
BENCHMARK(BM_MoveOnInjectorDirectly);

}  // namespace

int main(int argc, char** argv) {
  const auto t = quorvane::bench::run_benchmarks(argc, argv, quorvane::bench::Clock::real);
  if (t.count("BM_ControlInputDispatched") && t.count("BM_MoveOnInjectorDirectly")) {
    const double call = t.at("BM_ControlInputDispatched");
    const double base = t.at("BM_MoveOnInjectorDirectly");
    std::printf(
        "\ncontrol_input: %.3f us per call from the dispatcher to the injector; %.3f us on the injector "
        "alone; ratio %.2f\n",
        call * 1e6, base * 1e6, call / base);
  }
  return 0;
}
