// The host's own road for page writes, without the page: the calls the page's bridge sends for
// plugin:fs|open and plugin:fs|write go through the bridge (key, admission, Base64) to the
// file-system service, each write's bytes as a Base64 run beside its text in UTF-16, as the
// channel hands it over ("runs", the page's form), or inside one JSON text ("text"). Prints the
// seconds the writes took, for bench/fs-write.bench.mjs to set beside the same writes made
// from the page.
// Usage: fs_write_direct <folder> <total bytes> <bytes per call> [runs|text]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "context/fs_scope.h"
#include "context/grants.h"
#include "shell/bridge.h"
#include "shell/invoke_key.h"
#include "shell/services/fs_service.h"
#include "shell/services/page_channel.h"
#include "shell/wire_bytes.h"

namespace {

using namespace quorvane;

class NoChannel : public shell::services::PageChannel {
 public:
  void send(const shell::services::ChannelRef&, const nlohmann::json&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  const std::string form = argc == 5 ? argv[4] : "runs";
  if ((argc != 4 && argc != 5) || (form != "runs" && form != "text")) {
    std::cerr << "usage: fs_write_direct <folder> <total bytes> <bytes per call> [runs|text]\n";
    return 2;
  }
  const std::filesystem::path cache = std::filesystem::path(argv[1]) / "dev.quorvane.client";
  const std::size_t total = std::stoull(argv[2]), chunk = std::stoull(argv[3]);
  std::filesystem::create_directories(cache);

  GrantTable table = make_grant_table("http://127.0.0.1:8080");
  PathVariables vars;
  vars.app_cache = cache;
  shell::services::DirEnvironment env;
  env.identifier = "dev.quorvane.client";
  env.cache_home = cache.parent_path();
  auto fs = std::make_shared<shell::services::FsService>(PathRules::compile({&global_scope(table, "fs")}, vars),
                                                         std::make_shared<RuntimeFileScope>(), env,
                                                         std::make_shared<shell::services::ResourceTable>(),
                                                         std::make_shared<NoChannel>());
  const std::string key = shell::make_invoke_key();
  shell::Bridge bridge(
      key, [](const std::string&, const shell::Caller&, const shell::Origin&) { return std::nullopt; },
      [](shell::BridgeCall) { return false; });
  bridge.add_service(fs);
  const shell::Caller page{"main", "main", "quorvane://localhost/index.html"};

  std::string last;
  const auto keep = [&](std::string reply) { last = std::move(reply); };
  auto send = [&](int id, const std::string& cmd, nlohmann::json args) {
    nlohmann::json message{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}, {"key", key}};
    bridge.receive(shell::wire_text(std::move(message)), page, keep);
    return nlohmann::json::parse(last);
  };
  auto write = [&](int id, nlohmann::json rid, const std::vector<std::uint8_t>& bytes) {
    if (form == "text") return send(id, "plugin:fs|write", {{"rid", rid}, {"data", nlohmann::json::binary(bytes)}});
    const std::string run = shell::base64_encode(bytes);
    const std::u16string wide(run.begin(), run.end());
    nlohmann::json message{{"id", id},
                           {"cmd", "plugin:fs|write"},
                           {"args", {{"rid", rid}, {"data", {{"__bytes__", 0}}}}},
                           {"key", key}};
    bridge.receive(message.dump(), shell::WireRuns{wide}, page, keep);
    return nlohmann::json::parse(last);
  };
  const std::string path = (cache / "direct.bin").string();
  auto opened =
      send(1, "plugin:fs|open", {{"path", path}, {"options", {{"write", true}, {"create", true}, {"truncate", true}}}});
  const auto rid = opened["value"];
  std::vector<std::uint8_t> bytes(chunk);
  for (std::size_t i = 0; i < chunk; ++i) bytes[i] = std::uint8_t(i * 7);

  const auto start = std::chrono::steady_clock::now();
  for (std::size_t done = 0, id = 2; done < total; done += chunk, ++id) {
    auto reply = write(int(id), rid, bytes);
    if (reply["value"] != chunk) {
      std::cerr << "write failed: " << last << "\n";
      return 1;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (std::filesystem::file_size(path) != total) {
    std::cerr << "wrote " << std::filesystem::file_size(path) << " bytes, expected " << total << "\n";
    return 1;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}
