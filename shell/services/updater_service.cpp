/*
 * Answers the page's updater commands, which invoke() routes. A check fetches the manifest through
 * get(), and a newer release becomes an UpdateResource that the page names by its rid in later
 * calls. A download streams the package to disk, also through get(), and ties it to that resource
 * only after its signature verifies; install() needs that package. The program is replaced on the
 * installer_ thread, and installed() takes the outcome back on the main loop, where it updates the
 * refusals that later checks and downloads consult.
 */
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

// What a request's step is called in a refusal: "нет ответа от сервера обновлений" and the like.
struct FetchStep {
  const char* unanswered;  // followed by the reason in brackets
  const char* status;      // followed by the HTTP status
  // Opens the log text, as in "Update check failed: Request to <url> failed with HTTP status 404".
  const char* english;
};

// One offered release, created by a check. The resource table holds it under its rid, and updates_
// refers to it weakly. When a release is refused, its package is dropped as refused is set.
struct UpdateResource : Resource {
  Release release;
  std::shared_ptr<PackageFile> package;  // set once its signature has been checked
  std::optional<Refusal> refused;        // its program does not start here
};

namespace {

// Qt counts this as time without any bytes moving, so a slow download that keeps going is not cut
// off after a minute.
constexpr int kTransferTimeoutMs = 60000;
constexpr const char* kCannotInstall = "Не удалось установить обновление: ";

// A release is the same release again only with the same package and signature.
std::string release_key(const Release& release) {
  return release.version + '\n' + release.url + '\n' + release.signature;
}

// Wraps the first refusal in both texts, so the user and the log still see the original reason.
Refusal refused_again(const std::string& version, const Refusal& refusal) {
  return Refusal{"обновление " + version + " уже отклонено: " + refusal.text,
                 "the release " + version + " was refused earlier in this run: " + refusal.detail};
}
// 1 << 20 is 1048576 bytes, the most a reply holds unread.
constexpr qint64 kReadBuffer = 1 << 20;

bool https_address(const std::string& url) {
  // Strict mode makes a malformed address invalid instead of repairing it.
  QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  return address.isValid() && address.scheme() == "https" && !address.host().isEmpty();
}

// Why a request found no answer, in the user's words.
std::string network_reason(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return "соединение отклонено";
    case QNetworkReply::RemoteHostClosedError:
      return "соединение разорвано";
    case QNetworkReply::HostNotFoundError:
      return "адрес не найден";
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer's time limit
      return "время ожидания истекло";
    case QNetworkReply::SslHandshakeFailedError:
      return "подлинность сервера не подтверждена";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return "нет подключения к сети";
    case QNetworkReply::InsecureRedirectError:
      return "перенаправление не по HTTPS";
    case QNetworkReply::TooManyRedirectsError:
      return "слишком много перенаправлений";
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
      return "ошибка прокси-сервера";
    default:
      return "ошибка сети";
  }
}

constexpr FetchStep kCheckStep{"нет ответа от сервера обновлений", "сервер обновлений ответил кодом HTTP ",
                               "Update check failed: "};
constexpr FetchStep kDownloadStep{"пакет обновления не загрузился", "сервер отдал пакет обновления с кодом HTTP ",
                                  "Update download failed: "};

Refusal status_refusal(const FetchStep& step, const std::string& url, int status) {
  // The brackets below make a std::string first; two plain character pointers could not be joined
  // with +.
  return Refusal{step.status + std::to_string(status),
                 step.english + ("Request to " + url) + " failed with HTTP status " + std::to_string(status)};
}

// A signature's refusal in the user's words; the checks' own text goes to the log.
Refusal signature_refusal(const std::string& error) {
  // The kind of failure is known only by how the error text begins. If the signature checks word
  // these messages otherwise, the user gets the general text set below.
  const auto starts = [&](std::string_view lead) { return error.rfind(lead, 0) == 0; };
  std::string text = "подпись пакета повреждена или не поддерживается";
  if (starts("signature made with another key")) text = "пакет подписан чужим ключом";
  else if (starts("signature verification failed")) text = "подпись пакета не сходится с его содержимым";
  else if (starts("cannot read the package")) text = "не удалось прочитать загруженный пакет";
  return Refusal{text, "The update package was refused: " + error};
}

// The detail goes to the log and only the text to the page; the prefix is added for the page
// alone.
void refuse(const Responder& responder, const Refusal& refusal, const std::string& prefix = {}) {
  log_refusal("updater", refusal.detail);
  responder.reject(prefix + refusal.text);
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, std::shared_ptr<ResourceTable> resources,
                               std::shared_ptr<PageChannel> channel)
    : settings_(std::move(settings)),
      resources_(std::move(resources)),
      channel_(std::move(channel)),
      network_(std::make_unique<QNetworkAccessManager>()) {}

// A check of a new program that still runs ends at once; its answer then never comes.
UpdaterService::~UpdaterService() {
  // The stop must come before the join, or the join would wait for the running check to end by
  // itself. The join must come before the members go, since the thread uses trial_stop_, settings_
  // and network_.
  trial_stop_.now();
  if (installer_.joinable()) installer_.join();
}

// Fetches url and hands the body to take piece by piece. A refusal from take ends the transfer.
// Then done gets that refusal or the one for a failed request, or nullopt when the whole body was
// taken. For an address that is not HTTPS, done runs before get() returns; otherwise it runs when
// the reply finishes.
void UpdaterService::get(const std::string& url, const FetchStep& step, std::optional<ChannelRef> progress, Take take,
                         std::function<void(std::optional<Refusal>)> done) {
  if (!https_address(url)) {
    return done(Refusal{"адрес обновления не защищён HTTPS", "Updates are fetched only over HTTPS, refusing " + url});
  }
  QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // The extra authorities are added to the system's own and do not replace them.
  if (!settings_.extra_authorities.isEmpty()) tls.addCaCertificates(settings_.extra_authorities);
  request.setSslConfiguration(tls);
  // Redirects may not leave HTTPS.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kTransferTimeoutMs);
  QNetworkReply* reply = network_->get(request);
  // What arrives faster than it is written waits in the socket, not in this process.
  reply->setReadBufferSize(kReadBuffer);

  // Shared by the reply's handlers, which run after get() has returned; it is freed with them when
  // the reply is deleted.
  struct Transfer {
    bool started = false;
    std::uint64_t total = 0;
    std::optional<Refusal> stopped;  // the body's refusal: too large, or not kept
  };
  auto transfer = std::make_shared<Transfer>();
  auto send = [this, progress](nlohmann::json message) {
    // A check passes no channel, so its transfer reports no progress.
    if (progress) channel_->send(*progress, message);
  };
  // Each piece goes on at once; none is kept here.
  auto pass_on = [transfer, take, reply, send](const QByteArray& piece) {
    if (piece.isEmpty() || transfer->stopped) return;
    transfer->total += std::uint64_t(piece.size());
    // The total is tested before the piece is handed on, so the piece that crosses the limit is
    // never written. The limit holds for the manifest too.
    if (transfer->total > kPackageLimit) {
      transfer->stopped =
          Refusal{kPackageTooLarge, "the package is larger than " + std::to_string(kPackageLimit) + " bytes"};
    } else {
      transfer->stopped = take({reinterpret_cast<const std::uint8_t*>(piece.constData()), std::size_t(piece.size())});
    }
    // The refusal is already stored when abort() runs, because aborting leads to the finished
    // handler, which looks for it.
    if (transfer->stopped) return reply->abort();
    send({{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, send, pass_on] {
    // The body of an error answer, such as a 404 page, must not end up in the package or the
    // manifest, so it is left unread here.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (transfer->stopped || (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))) return;
    if (!transfer->started) {
      transfer->started = true;
      // The length is null for the page when the server sends no Content-Length.
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      send({{"event", "Started"},
            {"data",
             {{"contentLength", length.isValid() ? nlohmann::json(length.toLongLong()) : nlohmann::json(nullptr)}}}});
    }
    pass_on(reply->readAll());
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, send, pass_on, url, step, done] {
    // The reply is still emitting this signal, so it may be deleted only once control is back in
    // the event loop.
    reply->deleteLater();
    // Tested before the network error, because an aborted reply reports itself as cancelled and
    // would read as a timeout.
    if (transfer->stopped) return done(transfer->stopped);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError) {
      // Qt reports HTTP statuses from 400 up as errors too; the status tells more than a general
      // network error.
      if (status.isValid() && status.toInt() >= 400) return done(status_refusal(step, url, status.toInt()));
      return done(Refusal{std::string(step.unanswered) + " (" + network_reason(reply->error()) + ")",
                          step.english + ("Request to " + url) + " failed: " + reply->errorString().toStdString()});
    }
    // Catches answers that Qt does not count as errors, such as 304. A missing status converts to
    // 0 and is refused as well.
    if (status.toInt() < 200 || status.toInt() > 299) return done(status_refusal(step, url, status.toInt()));
    // Bytes may remain after the last readyRead, and this last piece can still be refused, hence
    // the second test.
    pass_on(reply->readAll());
    if (transfer->stopped) return done(transfer->stopped);
    if (transfer->started) send({{"event", "Finished"}});
    done(std::nullopt);
  });
}

// One endpoint that is not HTTPS turns updates off altogether, even though check() asks only the
// first. A key that does not parse does the same.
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
  auto body = std::make_shared<std::string>();
  // The manifest is small enough to gather in memory; it is parsed once the transfer is done.
  auto keep = [body](std::span<const std::uint8_t> piece) -> std::optional<Refusal> {
    body->append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return std::nullopt;
  };
  get(endpoint, kCheckStep, std::nullopt, keep,
      [this, responder, body, owner = call.label](std::optional<Refusal> refusal) {
    if (refusal) return refuse(responder, *refusal);
    auto release = parse_release_manifest(*body);
    if (!release.ok()) {
      return refuse(responder, Refusal{"сервер обновлений прислал неверное описание выпуска",
                                       "Update check failed: " + release.error()});
    }
    // A null answer tells the page there is nothing to install: with 0.2.8 running, a manifest for
    // 0.2.8 or 0.2.7 ends here.
    if (!is_newer_version(release.value().version, settings_.current_version)) return responder.resolve(nullptr);
    // A release refused earlier in this run gets no new handle. The key includes address and
    // signature, so a rebuilt package under the same version is offered again.
    for (const auto& [key, why] : refused_) {
      if (key == release_key(release.value())) return refuse(responder, refused_again(release.value().version, why));
    }
    auto update = std::make_shared<UpdateResource>();
    update->release = std::move(release.value());
    const Release& r = update->release;
    nlohmann::json answer{{"currentVersion", settings_.current_version},
                          {"version", r.version},
                          {"date", r.pub_date.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.pub_date)},
                          {"body", r.notes.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.notes)},
                          {"rawJson", r.raw}};
    // Handles that are gone are dropped at each check, so the list does not grow with every one.
    std::erase_if(updates_, [](const std::weak_ptr<UpdateResource>& held) { return held.expired(); });
    updates_.push_back(update);
    answer["rid"] = resources_->add(update, owner);
    responder.resolve(std::move(answer));
  });
}

// Fetches and verifies the package of the release behind rid, then installs it or answers null.
// The handlers share ownership of the update, so it outlives its entry in the table while the
// download runs.
void UpdaterService::download(std::string_view command, BridgeCall call, bool then_install) {
  Args args(command, call.args);
  const std::int64_t rid = args.integer("rid");
  auto progress = channel_argument(call, "onEvent");
  auto update = resources_->get<UpdateResource>(rid);
  if (!update) return call.responder.reject(invalid_resource(rid));
  const Responder responder = call.responder;
  if (update->refused) return refuse(responder, refused_again(update->release.version, *update->refused));
  // The body goes to the disk as it arrives, beside the program it is to replace.
  auto created = PackageFile::create(settings_.executable);
  if (auto* refusal = std::get_if<Refusal>(&created)) return refuse(responder, *refusal);
  // Shared, because the take and done callbacks both hold the file and std::function needs
  // callbacks that can be copied.
  std::shared_ptr<PackageFile> file = std::move(std::get<std::unique_ptr<PackageFile>>(created));
  auto write = [file](std::span<const std::uint8_t> piece) { return file->append(piece); };
  get(update->release.url, kDownloadStep, progress, write,
      [this, update, file, rid, responder, then_install](std::optional<Refusal> refusal) {
    // The file is completed only after a clean transfer, and a failure to complete it counts like
    // a failed download.
    if (!refusal) refusal = file->complete();
    if (refusal) return refuse(responder, *refusal);
    auto key = parse_minisign_key_document(settings_.pubkey);
    if (!key.ok()) {
      return refuse(responder, Refusal{"ключ проверки обновлений в этой сборке неисправен",
                                       "The updater's public key is unusable: " + key.error()});
    }
    auto verified = verify_minisign_file(key.value(), file->fd(), update->release.signature);
    if (!verified.ok()) return refuse(responder, signature_refusal(verified.error()));
    // Another handle's install refused the release meanwhile.
    if (update->refused) return refuse(responder, refused_again(update->release.version, *update->refused));
    // Set only past all the checks above; install() relies on a package here being a verified one.
    update->package = file;
    // install() looks the rid up again, so a handle closed during the download is answered as
    // invalid.
    if (then_install) return install(rid, responder);
    responder.resolve(nullptr);
  });
}

void UpdaterService::install(std::int64_t rid, const Responder& responder) {
  auto update = resources_->get<UpdateResource>(rid);
  if (!update) return responder.reject(invalid_resource(rid));
  if (update->refused) return refuse(responder, *update->refused, kCannotInstall);
  if (!update->package) {
    return refuse(responder, Refusal{"обновление ещё не загружено и не проверено",
                                     "The update has not been downloaded and checked yet"});
  }
  // A thread stays joinable until installed() joins it, so this also serves as the mark of a
  // running install. Assigning to a joinable std::thread would end the process.
  if (installer_.joinable()) {
    return refuse(responder, Refusal{"обновление уже устанавливается", "another install is still running"});
  }
  // The checks start the new program, which takes a moment; the main loop goes on meanwhile.
  installer_ = std::thread([this, update, package = update->package, version = update->release.version, responder] {
    auto refusal =
        install_program(settings_.executable, *package, ReleaseCheck{version, kVersionCheckLimit, &trial_stop_});
    // Queued to the thread of network_, so the responder and the lists are not touched from the
    // installer thread.
    QMetaObject::invokeMethod(
        network_.get(), [this, update, refusal, responder] { installed(update, refusal, responder); },
        Qt::QueuedConnection);
  });
}

void UpdaterService::installed(const std::shared_ptr<UpdateResource>& update,
                               const std::optional<InstallRefusal>& refusal, const Responder& responder) {
  // The thread has nothing left to do but return, so this wait is short. Without the join, every
  // later install would be refused as already running.
  installer_.join();
  // Only a refusal that lies with the package is remembered. After another failure the handle
  // keeps its verified package, and install can be called again.
  if (refusal && refusal->of_package) {
    // Its files go now, not with the handles (the page's own check may hold another of the
    // same release); a later check does not fetch it again.
    const std::string key = release_key(update->release);
    refused_.emplace_back(key, *refusal);
    // Two checks of one release give two handles with the same key; both lose the package and take
    // the refusal, the one just installed included.
    for (const auto& held : updates_) {
      auto same = held.lock();
      if (!same || release_key(same->release) != key) continue;
      same->package.reset();
      same->refused = *refusal;
    }
  }
  if (refusal) return refuse(responder, *refusal, kCannotInstall);
  responder.resolve(nullptr);
  // Let the answer on its way to the page before the program ends.
  if (settings_.restart) QTimer::singleShot(0, [restart = settings_.restart] { restart(); });
}

// Bad arguments thrown as ArgError become a rejection with their own text. Later failures in the
// callbacks do not pass through here and are answered there.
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
