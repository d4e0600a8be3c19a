/*
 * Gathers the compiled-in settings, the asset source, the window icon and the access authority
 * into one AppContext. The one-argument overload supplies the embedded icon and standard error;
 * the other builds each piece in a local and moves them into the record last. One server origin
 * goes to the content security policy, the updater and the grants, which keeps the three in
 * agreement.
 */
#include "context/app_context.h"

#include <iostream>

#include "context/build_config.h"
#include "context/permission_catalogue.h"

namespace quorvane {

AppContext build_app_context(AssetTable assets) { return build_app_context(assets, embedded_app_icon(), std::cerr); }

AppContext build_app_context(AssetTable assets, const EmbeddedImage& icon, std::ostream& log) {
  // Each piece is owned by a local until the record takes them all over at the end, so a
  // failure part-way releases what was made, newest first.
  HostSettings settings;
  settings.product_name = product_name();
  settings.version = version_text();
  settings.identifier = identifier();
  settings.windows.push_back(main_window_settings());
  settings.csp = content_security_policy(build::kServerOrigin);
  settings.dev_url = dev_server_url();
  settings.frontend_dist = frontend_dist();
  settings.bundle_icons = bundle_icons();
  settings.updater = updater_settings(build::kServerOrigin, build::kUpdaterPubkey);

  // The table holds only views, so the source copies the views but not the file bytes, which must
  // outlive the context.
  std::unique_ptr<AssetSource> source = make_asset_source(assets);

  IconLoad loaded = load_icon_image(icon);
  if (!loaded.icon) log << "warning: " << kIconWarning << loaded.error << std::endl;

  ProductInfo info = product_info();
  PermissionCatalogue catalogue = build_permission_catalogue();
  GrantTable grants = make_grant_table(build::kServerOrigin);
  auto authority = std::make_unique<AccessAuthority>(std::move(catalogue), std::move(grants));

  AppContext context;
  context.settings = std::move(settings);
  context.assets = std::move(source);
  context.default_window_icon = std::move(loaded.icon);
  context.product_info = std::move(info);
  context.authority = std::move(authority);
  return context;
}

}  // namespace quorvane
