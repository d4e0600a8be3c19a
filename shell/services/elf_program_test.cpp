/*
 * Checks the ELF reader against real files of the system and against copies with one thing
 * changed. The helpers find a header or entry inside a copy and return a pointer into it, so a
 * test can damage just that field. Each altered copy then goes through the check with the running
 * program's machine, and the exact reason for refusal is compared, so that a row cannot pass by
 * failing at another step.
 */
#include "shell/services/elf_program.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "shell/services/test_minisign.h"

namespace quorvane::shell::services {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const char* path) {
  const std::string text = testing_support::read_text(path);
  return Bytes(text.begin(), text.end());
}

// A program of this machine, as the system has it.
Bytes system_program() { return file_bytes("/bin/true"); }

Elf64_Ehdr header_of(const Bytes& bytes) {
  Elf64_Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  return header;
}

// The program header of the program's loader.
Elf64_Phdr* interpreter_segment(Bytes& bytes) {
  // The result points into `bytes`: a write through it changes the copy, and resizing the vector
  // makes it invalid. Null when the program has no loader.
  const Elf64_Ehdr header = header_of(bytes);
  for (int i = 0; i < header.e_phnum; ++i) {
    auto* segment = reinterpret_cast<Elf64_Phdr*>(bytes.data() + header.e_phoff + i * header.e_phentsize);
    if (segment->p_type == PT_INTERP) return segment;
  }
  return nullptr;
}

// The entry of the dynamic section with the tag `tag`.
Elf64_Dyn* dynamic_entry(Bytes& bytes, std::int64_t tag) {
  const Elf64_Ehdr header = header_of(bytes);
  for (int i = 0; i < header.e_phnum; ++i) {
    auto* segment = reinterpret_cast<Elf64_Phdr*>(bytes.data() + header.e_phoff + i * header.e_phentsize);
    if (segment->p_type != PT_DYNAMIC) continue;
    // Has no bound but the closing DT_NULL entry, so it is meant for well-formed files.
    for (auto* entry = reinterpret_cast<Elf64_Dyn*>(bytes.data() + segment->p_offset); entry->d_tag != DT_NULL;
         ++entry) {
      if (entry->d_tag == tag) return entry;
    }
  }
  return nullptr;
}

// Starts from a fresh copy each time, so the changes of one row do not carry over to the next.
Bytes changed(std::function<void(Bytes&)> change) {
  Bytes bytes = system_program();
  change(bytes);
  return bytes;
}

TEST(ElfProgram, ASystemProgramRunsHereAndNamesItsLoader) {
  auto running = running_program();
  ASSERT_TRUE(running.ok()) << running.error();
  auto program = check_program(system_program(), running.value().machine);
  ASSERT_TRUE(program.ok()) << program.error();
  // This test's own program was made for the same system, with the same loader.
  ASSERT_TRUE(program.value().interpreter);
  EXPECT_EQ(program.value().interpreter, running.value().interpreter);
  EXPECT_EQ(program.value().interpreter->front(), '/');
  // The mapped file must give the same result as the bytes read into memory.
  auto from_file = check_program_file("/bin/true", running.value().machine);
  ASSERT_TRUE(from_file.ok()) << from_file.error();
  EXPECT_EQ(from_file.value().interpreter, program.value().interpreter);

  // A program without a loader (a static one) starts by itself.
  auto without =
      check_program(changed([](Bytes& b) { interpreter_segment(b)->p_type = PT_NULL; }), running.value().machine);
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_FALSE(without.value().interpreter);
}

TEST(ElfProgram, RefusesWhatThisMachineCannotRun) {
  const ElfMachine machine = running_program().value().machine;
  const std::string no_program = "the package is not a program (it has no ELF header)";
  const std::string elsewhere = "the package is a program for another machine";
  const std::string damaged = "the package's program headers are damaged";
  // The first three rows are shorter than the 20 bytes needed to identify a file. The cut header
  // has 40: enough to pass that step, but less than the 64 of a full 64-bit header, so it counts
  // as damaged. A loader name as long as the whole file cannot fit, because it starts after the
  // file's beginning.
  const struct {
    const char* name;
    Bytes bytes;
    std::string refusal;
  } rows[] = {
      {"text", Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, no_program},
      {"nothing", Bytes{}, no_program},
      {"the magic alone", Bytes{0x7f, 'E', 'L', 'F'}, no_program},
      {"another class", changed([](Bytes& b) { b[EI_CLASS] = b[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64; }),
       elsewhere},
      {"another byte order",
       changed([](Bytes& b) { b[EI_DATA] = b[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; }), elsewhere},
      {"another machine", changed([](Bytes& b) {
         // Picks whichever of the two this machine is not, so the row differs from the running
         // program on either.
         const std::uint16_t other = header_of(b).e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
         std::memcpy(b.data() + offsetof(Elf64_Ehdr, e_machine), &other, 2);
       }),
       elsewhere},
      {"an object file", changed([](Bytes& b) {
         // ET_REL has the value 1, which is the number shown in the expected message.
         const std::uint16_t type = ET_REL;
         std::memcpy(b.data() + offsetof(Elf64_Ehdr, e_type), &type, 2);
       }),
       "the package is not a program (an ELF file of type 1)"},
      {"program headers past the end", changed([](Bytes& b) {
         // The table starts exactly at the end of the file, so the offset itself is within bounds
         // but no bytes are left for the first header.
         const std::uint64_t far = b.size();
         std::memcpy(b.data() + offsetof(Elf64_Ehdr, e_phoff), &far, 8);
       }),
       damaged},
      {"a loader name past the end", changed([](Bytes& b) { interpreter_segment(b)->p_filesz = b.size(); }), damaged},
      {"a loader name without its end", changed([](Bytes& b) {
         Elf64_Phdr* segment = interpreter_segment(b);
         // Overwrites the closing zero, the segment's last byte, so the search for the name's end
         // runs through the whole segment.
         b[segment->p_offset + segment->p_filesz - 1] = 'x';
       }),
       damaged},
      {"a cut header", changed([](Bytes& b) { b.resize(40); }), damaged},
      // Of the same ELF type as a position-independent program, without its mark.
      {"a shared library", file_bytes("/lib/x86_64-linux-gnu/libz.so.1"),
       "the package is not a program (a shared library)"},
      {"a program without its mark", changed([](Bytes& b) { dynamic_entry(b, DT_FLAGS_1)->d_un.d_val &= ~DF_1_PIE; }),
       "the package is not a program (a shared library)"},
  };
  for (const auto& row : rows) {
    auto program = check_program(row.bytes, machine);
    // Ends the test on an accepted row, as there would be no error to read on the next line.
    ASSERT_FALSE(program.ok()) << row.name;
    EXPECT_EQ(program.error(), row.refusal) << row.name;
  }
}

}  // namespace
}  // namespace quorvane::shell::services
