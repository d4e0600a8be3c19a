#pragma once
// The road from the process entry to the main loop.
#include <functional>
#include <string>
#include <vector>

#include "context/app_context.h"

namespace quorvane::host {

// What differs between the program and its test builds: how the context is made.
struct RunInputs {
  std::function<AppContext(AssetTable)> build_context = [](AssetTable table) { return build_app_context(table); };
};

// Runs `inputs.build_context` on a thread of its own ("app-context", 8 MiB stack) and waits for
// it; a failed build ends the process with code 101 after its report.
AppContext build_context_on_thread(const RunInputs& inputs, AssetTable table);

// Assembles the shell, builds the context on its own thread and runs the main loop; returns the
// process's exit code. Fatal errors end the process with code 101 after their report. With the
// argument "--version" it only prints the context's version and a line end, and answers 0.
int run(std::vector<std::string> args, const RunInputs& inputs = {});

}  // namespace quorvane::host
