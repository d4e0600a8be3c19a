// Test support: a program of this machine that plays a new release in its check mode:
// "--version" answers the version written after its end (test_release_version.h), or holds on
// for good while QUORVANE_STAND_IN_HOLDS is set (with its outputs closed first when it is
// "closed"). Any other start ends with 0 at once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/services/test_release_version.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--version") != 0) return 0;
  if (const char* holds = std::getenv("QUORVANE_STAND_IN_HOLDS")) {
    if (std::strcmp(holds, "closed") == 0) {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    }
    for (;;) ::pause();
  }
  const auto version = quorvane::shell::services::testing_support::version_after_end();
  std::printf("%s\n", version ? version->c_str() : "");
  return 0;
}
