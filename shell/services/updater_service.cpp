#include "shell/services/updater_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include "shell/services/args.h"
#include "shell/services/exe_replace.h"
#include "shell/services/minisign.h"
#include "shell/services/update_manifest.h"
#include "shell/services/update_version.h"

namespace quorvane::shell::services {

namespace {

constexpr int kTransferTimeoutMs = 60000;

struct UpdateResource : Resource {
  Release release;
  std::vector<std::uint8_t> package;  // set once the signature has been checked
  bool verified = false;
};

bool https_address(const std::string& url) {
  QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  return address.isValid() && address.scheme() == "https" && !address.host().isEmpty();
}

// A failure of the fetch under the step's own words; the cap's refusal is the page's own text.
std::string failed(const std::string& step, const std::string& error) {
  return error == kPackageTooLarge ? error : step + error;
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, std::shared_ptr<ResourceTable> resources,
                               std::shared_ptr<PageChannel> channel)
    : settings_(std::move(settings)),
      resources_(std::move(resources)),
      channel_(std::move(channel)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

UpdaterService::~UpdaterService() = default;

void UpdaterService::get(const std::string& url, std::optional<ChannelRef> progress,
                         std::function<void(std::string error, std::vector<std::uint8_t> body)> done) {
  if (!https_address(url)) {
    done("Updates are fetched only over HTTPS, refusing " + url, {});
    return;
  }
  QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!settings_.extra_authorities.isEmpty()) tls.addCaCertificates(settings_.extra_authorities);
  request.setSslConfiguration(tls);
  // Redirects may not leave HTTPS.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = network_->get(request);

  auto body = std::make_shared<std::vector<std::uint8_t>>();
  auto started = std::make_shared<bool>(false);
  auto too_large = std::make_shared<bool>(false);
  auto send = [this, progress](nlohmann::json message) {
    if (progress) channel_->send(*progress, message);
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, started, too_large, send] {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*too_large || (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))) return;
    if (!*started) {
      *started = true;
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      send({{"event", "Started"},
            {"data",
             {{"contentLength", length.isValid() ? nlohmann::json(length.toLongLong()) : nlohmann::json(nullptr)}}}});
    }
    const QByteArray chunk = reply->readAll();
    if (body->size() + std::size_t(chunk.size()) > kPackageLimit) {
      *too_large = true;
      std::vector<std::uint8_t>().swap(*body);
      reply->abort();
      return;
    }
    body->insert(body->end(), chunk.begin(), chunk.end());
    send({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, started, too_large, send, url, done] {
    reply->deleteLater();
    if (*too_large) return done(kPackageTooLarge, {});
    if (reply->error() != QNetworkReply::NoError) {
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (status.isValid() && status.toInt() >= 400) {
        done("Request to " + url + " failed with HTTP status " + std::to_string(status.toInt()), {});
      } else {
        done("Request to " + url + " failed: " + reply->errorString().toStdString(), {});
      }
      return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
      done("Request to " + url + " failed with HTTP status " + std::to_string(status), {});
      return;
    }
    const QByteArray rest = reply->readAll();
    if (body->size() + std::size_t(rest.size()) > kPackageLimit) return done(kPackageTooLarge, {});
    body->insert(body->end(), rest.begin(), rest.end());
    if (*started) send({{"event", "Finished"}});
    done({}, std::move(*body));
  });
}

bool UpdaterService::updates_possible() const {
  if (settings_.endpoints.empty()) return false;
  for (const auto& endpoint : settings_.endpoints) {
    if (!https_address(endpoint)) return false;
  }
  return parse_minisign_key_document(settings_.pubkey).ok();
}

void UpdaterService::check(BridgeCall call) {
  if (!updates_possible()) return call.responder.reject(kUpdatesOff);
  const Responder responder = call.responder;
  const std::string endpoint = settings_.endpoints.front();
  get(endpoint, std::nullopt,
      [this, responder, endpoint, owner = call.label](std::string error, std::vector<std::uint8_t> body) {
    if (!error.empty()) return responder.reject(failed("Update check failed: ", error));
    auto release = parse_release_manifest(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!release.ok()) return responder.reject("Update check failed: " + release.error());
    if (!is_newer_version(release.value().version, settings_.current_version)) return responder.resolve(nullptr);
    auto update = std::make_shared<UpdateResource>();
    update->release = std::move(release.value());
    const Release& r = update->release;
    nlohmann::json answer{{"currentVersion", settings_.current_version},
                          {"version", r.version},
                          {"date", r.pub_date.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.pub_date)},
                          {"body", r.notes.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.notes)},
                          {"rawJson", r.raw}};
    answer["rid"] = resources_->add(update, owner);
    responder.resolve(std::move(answer));
  });
}

void UpdaterService::download(std::string_view command, BridgeCall call, bool then_install) {
  Args args(command, call.args);
  const std::int64_t rid = args.integer("rid");
  auto progress = channel_argument(call, "onEvent");
  auto update = resources_->get<UpdateResource>(rid);
  if (!update) return call.responder.reject(invalid_resource(rid));
  const Responder responder = call.responder;
  get(update->release.url, progress,
      [this, update, rid, responder, then_install](std::string error, std::vector<std::uint8_t> package) {
    if (!error.empty()) return responder.reject(failed("Update download failed: ", error));
    auto key = parse_minisign_key_document(settings_.pubkey);
    if (!key.ok()) return responder.reject("The updater's public key is unusable: " + key.error());
    auto verified = verify_minisign(key.value(), package, update->release.signature);
    if (!verified.ok()) return responder.reject("The update package was refused: " + verified.error());
    update->package = std::move(package);
    update->verified = true;
    if (then_install) return install(rid, responder);
    responder.resolve(nullptr);
  });
}

void UpdaterService::install(std::int64_t rid, const Responder& responder) {
  auto update = resources_->get<UpdateResource>(rid);
  if (!update) return responder.reject(invalid_resource(rid));
  if (!update->verified) return responder.reject("The update has not been downloaded and checked yet");
  auto status = install_program(settings_.executable, update->package);
  if (!status.ok()) return responder.reject("The update could not be installed: " + status.error());
  responder.resolve(nullptr);
  // Let the answer on its way to the page before the program ends.
  if (settings_.restart) QTimer::singleShot(0, [restart = settings_.restart] { restart(); });
}

void UpdaterService::invoke(std::string_view command, BridgeCall call) {
  const Responder responder = call.responder;  // the call itself moves on
  try {
    if (command == "check") return check(std::move(call));
    if (command == "download") return download(command, std::move(call), false);
    if (command == "download_and_install") return download(command, std::move(call), true);
    if (command == "install") {
      Args args(command, call.args);
      return install(args.integer("rid"), call.responder);
    }
    responder.reject("Command plugin:updater|" + std::string(command) + " not found");
  } catch (const ArgError& e) {
    responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
