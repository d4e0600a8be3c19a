/*
 * Decides from an ELF file's headers whether it is a program for a given machine, and finds its
 * loader. The identification bytes are compared first; only on a match are the headers read with
 * this machine's own structures, in the 32-bit or 64-bit form. The running program goes through
 * the same check, which yields the machine and loader that others can be compared with. Offsets
 * and sizes come from the file, so each is checked against its length before use.
 */
#include "shell/services/elf_program.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvane::shell::services {

namespace {

using platform::Result;

std::optional<ElfMachine> machine_of(std::span<const std::uint8_t> bytes) {
  // 16 identification bytes, 2 of e_type and 2 of e_machine: 20 bytes reach to the end of the last
  // field read here.
  if (bytes.size() < EI_NIDENT + 4) return std::nullopt;
  if (std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfMachine m;
  m.elf_class = bytes[EI_CLASS];
  m.byte_order = bytes[EI_DATA];
  // e_machine sits at the same place in both classes, in the file's own byte order.
  const std::uint16_t low = bytes[18], high = bytes[19];
  // For x86-64 (62) a little-endian file has the bytes 3E 00, read as 00 << 8 | 3E; a big-endian
  // file would have 00 3E. Both give 0x003E.
  m.machine = m.byte_order == ELFDATA2MSB ? std::uint16_t(low << 8 | high) : std::uint16_t(high << 8 | low);
  return m;
}

// Whether `segment` lies inside the file.
template <typename Phdr>
bool inside(std::span<const std::uint8_t> bytes, const Phdr& segment) {
  // Subtracts instead of adding offset and size, as a sum of two numbers from the file could wrap
  // round. In a file of 100 bytes, offset 90 leaves 10, so a size of 20 is refused.
  return segment.p_offset <= bytes.size() && bytes.size() - segment.p_offset >= segment.p_filesz;
}

// Whether the dynamic section marks a position-independent executable (DF_1_PIE), which tells
// it from a shared library of the same ELF type.
template <typename Phdr, typename Dyn>
bool marked_executable(std::span<const std::uint8_t> bytes, const Phdr& dynamic) {
  // The caller must have checked the segment with `inside`; that keeps the sum from wrapping and
  // the reads within the file. A last piece shorter than an entry is skipped.
  for (std::uint64_t at = dynamic.p_offset; at + sizeof(Dyn) <= dynamic.p_offset + dynamic.p_filesz;
       at += sizeof(Dyn)) {
    Dyn entry;
    // Copied out because the file may place the entry at an address not aligned for its type.
    std::memcpy(&entry, bytes.data() + at, sizeof entry);
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE)) return true;
  }
  return false;
}

// The program headers of a file in this machine's own layout.
template <typename Ehdr, typename Phdr, typename Dyn>
Result<ElfProgram> read_program(std::span<const std::uint8_t> bytes) {
  const auto damaged = [] { return Result<ElfProgram>::failure("the package's program headers are damaged"); };
  if (bytes.size() < sizeof(Ehdr)) return damaged();
  Ehdr header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
    return Result<ElfProgram>::failure("the package is not a program (an ELF file of type " +
                                       std::to_string(header.e_type) + ")");
  }
  // Entries may be longer than the structure, since the loop steps by the file's own entry size,
  // but not shorter.
  if (header.e_phnum > 0 && header.e_phentsize < sizeof(Phdr)) return damaged();
  ElfProgram program;
  // ET_EXEC is enough by itself; an ET_DYN file still has to show its mark in the dynamic section.
  bool executable = header.e_type == ET_EXEC;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::uint64_t at = std::uint64_t(header.e_phoff) + i * header.e_phentsize;
    if (at > bytes.size() || bytes.size() - at < sizeof(Phdr)) return damaged();
    Phdr segment;
    std::memcpy(&segment, bytes.data() + at, sizeof segment);
    if (segment.p_type == PT_DYNAMIC) {
      if (!inside(bytes, segment)) return damaged();
      executable = executable || marked_executable<Phdr, Dyn>(bytes, segment);
    }
    if (segment.p_type != PT_INTERP) continue;
    // The shortest name is one character and its closing zero.
    if (!inside(bytes, segment) || segment.p_filesz < 2) return damaged();
    const char* text = reinterpret_cast<const char*>(bytes.data() + segment.p_offset);
    const std::size_t length = strnlen(text, segment.p_filesz);
    // A length equal to the segment's size means that no closing zero was found; zero means an
    // empty name.
    if (length == 0 || length == segment.p_filesz) return damaged();
    program.interpreter = std::string(text, length);
  }
  // Asked only after the loop, because the dynamic segment may come after the loader's.
  if (!executable) return Result<ElfProgram>::failure("the package is not a program (a shared library)");
  return Result<ElfProgram>::success(std::move(program));
}

// A file mapped for reading, unmapped when it goes.
class MappedFile {
 public:
  // A failure leaves errno in `error_` and no bytes. An empty file leaves no bytes and no error,
  // as mmap refuses a length of zero; the check then reports a missing ELF header.
  explicit MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error_ = errno;
    } else if (st.st_size > 0) {
      // The mapping outlives the descriptor, which can therefore be closed straight away.
      void* at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (at == MAP_FAILED) error_ = errno;
      else bytes_ = {static_cast<const std::uint8_t*>(at), std::size_t(st.st_size)};
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (!bytes_.empty()) ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
  }
  // A copy would unmap the same memory a second time.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  int error() const { return error_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  int error_ = 0;
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

Result<RunningProgram> running_program() {
  MappedFile self("/proc/self/exe");
  // If the file could not be mapped the bytes are empty, so this covers that failure too.
  auto machine = machine_of(self.bytes());
  if (!machine) return Result<RunningProgram>::failure("cannot read the running program's own ELF header");
  auto program = check_program(self.bytes(), *machine);
  if (!program.ok()) return Result<RunningProgram>::failure("cannot read the running program: " + program.error());
  return Result<RunningProgram>::success(RunningProgram{*machine, program.value().interpreter});
}

Result<ElfProgram> check_program(std::span<const std::uint8_t> bytes, const ElfMachine& machine) {
  auto found = machine_of(bytes);
  if (!found) return Result<ElfProgram>::failure("the package is not a program (it has no ELF header)");
  if (!(*found == machine)) return Result<ElfProgram>::failure("the package is a program for another machine");
  // Same class and byte order as the running program: the file's layout is this machine's own.
  if (found->elf_class == ELFCLASS64) return read_program<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(bytes);
  if (found->elf_class == ELFCLASS32) return read_program<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(bytes);
  return Result<ElfProgram>::failure("the package is a program for another machine");
}

Result<ElfProgram> check_program_file(const std::filesystem::path& path, const ElfMachine& machine) {
  MappedFile file(path);
  if (file.error() != 0)
    return Result<ElfProgram>::failure("cannot read " + path.string() + ": " + std::strerror(file.error()));
  return check_program(file.bytes(), machine);
}

}  // namespace quorvane::shell::services
