#include "host/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace quorvane::host {

namespace {
// The path from the source folder on, not the build machine's.
std::string_view source_path(std::string_view file) {
  for (std::string_view root : {"/host/", "/shell/", "/context/", "/commands/", "/platform/", "/tests/"}) {
    if (auto at = file.rfind(root); at != std::string_view::npos) return file.substr(at + 1);
  }
  return file;
}
}  // namespace

void report_fatal(std::string_view thread, std::string_view message, std::source_location where) {
  std::cerr << "thread '" << thread << "' failed at " << source_path(where.file_name()) << ":" << where.line() << ":\n"
            << message << "\n";
  std::cerr.flush();
}

void fatal(std::string_view message, std::source_location where) {
  report_fatal("main", message, where);
  std::fflush(nullptr);
  // No cleanup: other threads (the web engine's among them) may still run.
  std::_Exit(kFatalExit);
}

}  // namespace quorvane::host
