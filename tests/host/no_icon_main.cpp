// A test build without the application icon.
#include <iostream>

#include "host/run.h"

int main(int argc, char** argv) {
  quorvane::host::RunInputs inputs;
  inputs.build_context = [](quorvane::AssetTable table) {
    return quorvane::build_app_context(table, quorvane::EmbeddedImage{}, std::cerr);
  };
  return quorvane::host::run({argv, argv + argc}, inputs);
}
