#pragma once
// How the shell sees the asset table.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "context/asset_table.h"

namespace quorvane {

namespace shell {
class App;
}

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The shell's set-up hook for the table.
  virtual void prepare(shell::App& app) = 0;
  // The whole file, decoded afresh into a buffer of the caller's; nothing for an unknown key
  // or a stored stream that fails or ends early.
  virtual std::optional<std::vector<std::uint8_t>> decode_file(std::string_view key) const = 0;
  // Every entry in slot order with its still compressed bytes, borrowed from the table.
  virtual std::span<const MapSlot<StoredFile>> list_files() const = 0;
  // The shared hashes in stored order, then the page's own ones.
  virtual std::vector<PolicyHash> hashes_for_page(std::string_view page_key) const = 0;
};

// The source over a copy of `table`; it owns that copy and nothing else.
std::unique_ptr<AssetSource> make_asset_source(AssetTable table);

}  // namespace quorvane
