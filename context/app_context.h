#pragma once
// The application context: everything compiled into the host, built once on the context thread
// and then owned, unchanged, by the shell until the process ends.
#include <memory>
#include <optional>
#include <ostream>

#include "context/app_icon.h"
#include "context/asset_source.h"
#include "context/asset_table.h"
#include "context/grants.h"
#include "context/host_settings.h"

namespace quorvane {

struct AppContext {
  HostSettings settings;
  std::unique_ptr<AssetSource> assets;  // owns its own copy of the asset table
  std::optional<IconImage> default_window_icon;
  ProductInfo product_info;
  std::unique_ptr<AccessAuthority> authority;
};

// Builds the context from the compiled-in constants of this build. A compiled-in value that does
// not parse throws ContextBuildError; everything built so far is released, newest first, without
// a word, and the failure goes to the caller. A missing icon is not a failure: a warning goes to
// standard error and the context has no default window icon.
AppContext build_app_context(AssetTable assets);

// The same build with the icon data and the warning's destination given.
AppContext build_app_context(AssetTable assets, const EmbeddedImage& icon, std::ostream& log);

}  // namespace quorvane
