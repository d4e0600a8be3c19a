#pragma once
// The application's own scheme, quorvane://localhost: its registration, the test of an address
// on it, and the handler that serves the asset table there.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "shell/qt/qt_shell.h"

namespace quorvane::shell::qt {

inline constexpr char kScheme[] = "quorvane";

bool is_app_url(const QUrl& url);

// Before the application exists, as Qt WebEngine requires.
void register_scheme();

// Serves the asset table under quorvane://localhost; HTML pages carry their policy in the head.
class SchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  SchemeHandler(AssetServer assets, QObject* parent) : QWebEngineUrlSchemeHandler(parent), assets_(std::move(assets)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetServer assets_;
};

}  // namespace quorvane::shell::qt
