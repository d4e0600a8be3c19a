#include "shell/services/elf_program.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace quorvane::shell::services {

namespace {

using platform::Result;

std::optional<ElfMachine> machine_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < EI_NIDENT + 4) return std::nullopt;
  if (std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfMachine m;
  m.elf_class = bytes[EI_CLASS];
  m.byte_order = bytes[EI_DATA];
  // e_machine sits at the same place in both classes, in the file's own byte order.
  const std::uint16_t low = bytes[18], high = bytes[19];
  m.machine = m.byte_order == ELFDATA2MSB ? std::uint16_t(low << 8 | high) : std::uint16_t(high << 8 | low);
  return m;
}

// The program headers of a file in this machine's own layout.
template <typename Ehdr, typename Phdr>
Result<ElfProgram> read_program(std::span<const std::uint8_t> bytes, ElfProgram program) {
  const auto damaged = [] { return Result<ElfProgram>::failure("the package's program headers are damaged"); };
  if (bytes.size() < sizeof(Ehdr)) return damaged();
  Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
    return Result<ElfProgram>::failure("the package is not a program (an ELF file of type " +
                                       std::to_string(header.e_type) + ")");
  }
  if (header.e_phnum > 0 && header.e_phentsize < sizeof(Phdr)) return damaged();
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::uint64_t at = std::uint64_t(header.e_phoff) + i * header.e_phentsize;
    if (at > bytes.size() || bytes.size() - at < sizeof(Phdr)) return damaged();
    Phdr segment;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type != PT_INTERP) continue;
    if (segment.p_offset > bytes.size() || bytes.size() - segment.p_offset < segment.p_filesz || segment.p_filesz < 2) {
      return damaged();
    }
    const char* text = reinterpret_cast<const char*>(bytes.data() + segment.p_offset);
    const std::size_t length = strnlen(text, segment.p_filesz);
    if (length == 0 || length == segment.p_filesz) return damaged();
    program.interpreter = std::string(text, length);
  }
  return Result<ElfProgram>::success(std::move(program));
}

}  // namespace

Result<ElfMachine> running_machine() {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  std::vector<std::uint8_t> header(sizeof(Elf64_Ehdr));
  self.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
  header.resize(std::size_t(self.gcount()));
  auto machine = machine_of(header);
  if (!machine) return Result<ElfMachine>::failure("cannot read the running program's own ELF header");
  return Result<ElfMachine>::success(*machine);
}

Result<ElfProgram> check_program(std::span<const std::uint8_t> bytes, const ElfMachine& machine) {
  auto found = machine_of(bytes);
  if (!found) return Result<ElfProgram>::failure("the package is not a program (it has no ELF header)");
  if (!(*found == machine)) return Result<ElfProgram>::failure("the package is a program for another machine");
  ElfProgram program;
  // Same class and byte order as the running program: the file's layout is this machine's own.
  if (found->elf_class == ELFCLASS64) return read_program<Elf64_Ehdr, Elf64_Phdr>(bytes, program);
  if (found->elf_class == ELFCLASS32) return read_program<Elf32_Ehdr, Elf32_Phdr>(bytes, program);
  return Result<ElfProgram>::failure("the package is a program for another machine");
}

}  // namespace quorvane::shell::services
