// A bare Qt WebEngine window: the same web/dist under the same scheme and origin, in a profile
// of its own, and nothing else of the host (no bridge, page scripts, tray, shortcuts, services).
// The floor that bench/idle-cpu.bench.mjs measures the host's idle main process against.
// Arguments: the web/dist folder, the profile's folder.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>

namespace {

QByteArray content_type(const QString& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html"},    {".js", "text/javascript"},    {".css", "text/css"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},         {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},  {".json", "application/json"}, {".wav", "audio/wav"},
  };
  for (const auto& [suffix, type] : types) {
    if (path.endsWith(QLatin1String(suffix))) return type;
  }
  return "application/octet-stream";
}

class DistHandler : public QWebEngineUrlSchemeHandler {
 public:
  DistHandler(QString dist, QObject* parent) : QWebEngineUrlSchemeHandler(parent), dist_(std::move(dist)) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QString path = QDir::cleanPath(job->requestUrl().path());
    auto* file = new QFile(dist_ + path, job);
    if (path.contains(QLatin1String("..")) || !file->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    job->reply(content_type(path), file);
  }

 private:
  QString dist_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WEB_DIST PROFILE_DIR\n", argv[0]);
    return 2;
  }
  QWebEngineUrlScheme scheme("quorvane");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  const QString dist = QString::fromLocal8Bit(argv[1]);
  const QString profile_dir = QString::fromLocal8Bit(argv[2]);
  QWebEngineProfile profile(QStringLiteral("bare"));
  profile.setPersistentStoragePath(profile_dir + "/storage");
  profile.setCachePath(profile_dir + "/cache");
  profile.installUrlSchemeHandler("quorvane", new DistHandler(dist, &profile));
  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
  view.setPage(page);
  view.setWindowTitle(QStringLiteral("bare web view"));
  view.resize(1150, 760);
  view.show();
  page->load(QUrl(QStringLiteral("quorvane://localhost/index.html")));
  const int code = app.exec();
  delete page;
  return code;
}
