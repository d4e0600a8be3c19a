#pragma once
// The table generated from the web client's build output (library quorvane_web_assets).
#include "context/asset_table.h"

namespace quorvane {

AssetTable web_asset_table() noexcept;

}  // namespace quorvane
