#pragma once
// One line per measured ratio with its goal and whether it was met, in the form that
// bench/run.sh gathers into its closing table (bench/ratios.mjs prints the same form).
#include <cstdio>

namespace quorvane::bench {

enum class Goal { at_most, at_least };

/** Prints the ratio against its goal; answers whether it was met. */
inline bool report_ratio(const char* name, double ratio, double goal, Goal direction) {
  const bool met = direction == Goal::at_most ? ratio <= goal : ratio >= goal;
  std::printf("  ratio %s: %.3f   (goal: %s %g) %s\n", name, ratio, direction == Goal::at_most ? "at most" : "at least",
              goal, met ? "met" : "NOT met");
  return met;
}

}  // namespace quorvane::bench
