// Fails one allocation of the context build at a time: each failure must unwind the build,
// release everything it made and say nothing. The sanitizer build checks for leaks.
#include <cstdlib>
#include <new>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "context/app_context.h"

namespace {

// Armed while a build runs: counts allocations, fails the one numbered `fail_at`, and keeps the
// balance of allocations and releases.
bool armed = false;
long allocations = 0;
long fail_at = -1;
long balance = 0;

void* allocate(std::size_t size) {
  if (armed) {
    if (++allocations == fail_at) throw std::bad_alloc();
    ++balance;
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (!p) return;
  if (armed) --balance;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace quorvane {
namespace {

struct BuildRun {
  bool failed = false;
  long allocations = 0;
  long balance = 0;
};

BuildRun build_once(long fail, const EmbeddedImage& icon, std::ostream& log) {
  BuildRun run;
  allocations = 0;
  balance = 0;
  fail_at = fail;
  armed = true;
  std::optional<AppContext> context;
  try {
    context.emplace(build_app_context(AssetTable{}, icon, log));
  } catch (const std::bad_alloc&) {
    run.failed = true;
  }
  armed = false;
  run.allocations = allocations;
  run.balance = balance;
  return run;  // a finished context is released unarmed
}

TEST(ContextBuildRelease, EveryFailedAllocationReleasesEverything) {
  const EmbeddedImage icon = embedded_app_icon();
  std::ostringstream log;
  build_once(-1, icon, log);  // first use of the constant tables
  BuildRun whole = build_once(-1, icon, log);
  ASSERT_FALSE(whole.failed);
  ASSERT_GT(whole.allocations, 1000);

  for (long k = 1; k <= whole.allocations; ++k) {
    std::ostringstream quiet;
    BuildRun run = build_once(k, icon, quiet);
    ASSERT_TRUE(run.failed) << "allocation " << k;
    ASSERT_EQ(run.balance, 0) << "allocation " << k << " left " << run.balance << " allocations behind";
    ASSERT_EQ(quiet.str(), "") << "allocation " << k;
  }
}

}  // namespace
}  // namespace quorvane
