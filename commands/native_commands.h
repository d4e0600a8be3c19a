#pragma once
// The native commands: each name with its handler, in one table. The handler's type says where
// the call runs; the dispatcher (dispatcher.h) finds the name and runs the handler there.
#include <optional>
#include <string_view>
#include <variant>

#include "commands/command_host.h"
#include "commands/dispatcher.h"
#include "commands/name_table.h"

namespace quorvane::commands {

// Answers inline, on the main thread.
using OnMainThread = void (*)(CommandHost& host, CommandCall& call);
// A task on a worker thread; needs nothing of the host.
using OnWorker = void (*)(CommandCall& call);
// On the ring's strand, with the ring adapter the dispatcher took and holds for it.
using WithRing = void (*)(CommandHost& host, platform::RingPlayer& player, CommandCall& call);
// On the input strand, with the injector factory the dispatcher took and holds for it: remote
// input is injected one event at a time in arrival order, away from the main thread.
using WithInjectors = void (*)(CommandHost& host, platform::InputInjectorFactory& injectors, CommandCall& call);
// On the token storage's strand, with the secret store the dispatcher took and holds for it, and
// the time the call came.
using WithSecrets = void (*)(platform::SecretStore& store, platform::SecretStore::Clock::time_point asked,
                             CommandCall& call);

struct NativeCommand {
  std::string_view name;
  std::variant<OnMainThread, OnWorker, WithRing, WithInjectors, WithSecrets> handler;
};

const NameTable<NativeCommand>& native_commands();

// The character an input call will type, read before the call waits for its turn, so that the
// injector knows what comes after the character it types.
std::optional<char32_t> typed_ahead(const CommandCall& call);

}  // namespace quorvane::commands
