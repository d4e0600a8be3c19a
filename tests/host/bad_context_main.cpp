// A test build whose compiled-in development server address does not parse.
#include <string>
#include <string_view>

#include "host/run.h"

int main(int argc, char** argv) {
  quorvane::host::RunInputs inputs;
  inputs.build_context = [](quorvane::AssetTable table) {
    constexpr std::string_view kDevUrl = "http//127.0.0.1:1420/";
    if (!quorvane::parse_url(kDevUrl)) {
      throw quorvane::ContextBuildError("invalid development server address: " + std::string(kDevUrl));
    }
    return quorvane::build_app_context(table);
  };
  return quorvane::host::run({argv, argv + argc}, inputs);
}
