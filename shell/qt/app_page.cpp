#include "shell/qt/app_page.h"

#include <iostream>

#include "shell/qt/scheme_handler.h"

namespace quorvane::shell::qt {

AppPage::AppPage(QWebEngineProfile* profile, LinkHandler links, QObject* parent)
    : QWebEnginePage(profile, parent), links_(std::move(links)) {
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
    setFeaturePermission(origin, feature,
                         granted(origin, feature) ? QWebEnginePage::PermissionGrantedByUser
                                                  : QWebEnginePage::PermissionDeniedByUser);
  });
}

bool AppPage::granted(const QUrl& origin, QWebEnginePage::Feature feature) {
  switch (feature) {
    case MediaAudioCapture:
    case MediaVideoCapture:
    case MediaAudioVideoCapture:
    case DesktopVideoCapture:
    case DesktopAudioVideoCapture:
    case Notifications:
      return is_app_url(origin);
    default:
      return false;
  }
}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame || is_app_url(url)) return true;
  // The page stays on its origin (about: and data: never come here: the origin-hold page
  // script cancels them); a link elsewhere is the opener's to decide.
  std::cerr << "refused a navigation of the page to " << url.toString(QUrl::FullyEncoded).left(200).toStdString()
            << "\n";
  if (type == NavigationTypeLinkClicked) links_(url);
  return false;
}

}  // namespace quorvane::shell::qt
