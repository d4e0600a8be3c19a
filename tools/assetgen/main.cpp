// quorvane_assetgen <input folder> <output folder> <name>
// Writes <name>.cpp (defining quorvane::<name>()) and <name>.bin into the output folder.
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/assetgen/assetgen.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: quorvane_assetgen <input folder> <output folder> <name>\n";
    return 2;
  }
  try {
    namespace ag = quorvane::assetgen;
    const std::filesystem::path out_dir = argv[2];
    const std::string name = argv[3];
    // Both outputs are complete in memory before the output folder is touched, so an unreadable
    // input, a bad name or a failed compression returns 1 and leaves earlier outputs alone.
    const auto generated = ag::generate(ag::collect_files(argv[1]), name);
    std::filesystem::create_directories(out_dir);
    // The file name must match the .incbin line, which generate builds from the same name.
    ag::write_if_changed(out_dir / (name + ".bin"), generated.blob);
    ag::write_if_changed(out_dir / (name + ".cpp"), generated.cpp);
  } catch (const std::exception& e) {
    std::cerr << "quorvane_assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
