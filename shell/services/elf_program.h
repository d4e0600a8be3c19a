#pragma once
// Reads enough of an ELF file to tell whether this machine can run it as a program: its class,
// byte order and machine must be those of the running program and its type an executable (a
// position-independent one included, a shared library not); its program interpreter (the
// dynamic loader) is what starts it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/result.h"

namespace quorvane::shell::services {

struct ElfMachine {
  std::uint8_t elf_class = 0;   // ELFCLASS32 or ELFCLASS64
  std::uint8_t byte_order = 0;  // ELFDATA2LSB or ELFDATA2MSB
  std::uint16_t machine = 0;    // EM_X86_64 and the like
  bool operator==(const ElfMachine&) const = default;
};

struct ElfProgram {
  std::optional<std::string> interpreter;  // PT_INTERP; none for a static program
};

// The program running now, from its own executable: its machine and its loader.
struct RunningProgram {
  ElfMachine machine;
  std::optional<std::string> interpreter;
};
platform::Result<RunningProgram> running_program();

// The program when `bytes` are one that `machine` runs, else the reason.
platform::Result<ElfProgram> check_program(std::span<const std::uint8_t> bytes, const ElfMachine& machine);

// The same for the file at `path`, mapped rather than read.
platform::Result<ElfProgram> check_program_file(const std::filesystem::path& path, const ElfMachine& machine);

}  // namespace quorvane::shell::services
