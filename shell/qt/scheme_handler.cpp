/*
 * Answers requests for the application's own pages from the asset table. A request must pass three
 * gates in requestStarted: its address is on the application's host, the asset lookup does not
 * throw, and the reply's status is 2xx. Failing one fails the job and ends there. What gets
 * through leaves as a buffer owned by the job, with the policy placed in the body when the reply
 * has one.
 */
#include "shell/qt/scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <exception>

#include "shell/html_policy.h"

namespace quorvane::shell::qt {

bool is_app_url(const QUrl& url) {
  return url.scheme() == QLatin1String(kScheme) && url.host() == QLatin1String("localhost") && url.port() == -1;
}

void register_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!is_app_url(url)) {
    job->fail(QWebEngineUrlRequestJob::UrlInvalid);
    return;
  }
  AssetReply reply;
  try {
    // The path stays percent-encoded: a file "a b.js" is asked for as "/a%20b.js". It is a named
    // variable because the view passed below points into it.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    reply = assets_(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  } catch (const std::exception&) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // Qt 6.4 jobs carry no status code; a failed answer fails the request instead of passing
  // its error text off as the file.
  if (reply.status < 200 || reply.status >= 300) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  std::string body = reply.policy ? place_policy(reply.body, *reply.policy) : std::move(reply.body);
  auto* buffer = new QBuffer(job);
  // QByteArray copies the bytes here, since body ends with this function while the job may still
  // be reading the buffer.
  buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
  buffer->open(QIODevice::ReadOnly);
  std::string type = reply.content_type.empty() ? "application/octet-stream" : reply.content_type;
  job->reply(QByteArray::fromStdString(type), buffer);
}

}  // namespace quorvane::shell::qt
