#pragma once
// The "updater" group, over HTTPS with certificate and host checks:
//   check {} -> null when the release at the endpoint is not newer than this program, else
//     {"rid", "currentVersion", "version", "date", "body", "rawJson"}
//   download {rid, onEvent: channel}: writes the package to a file beside this program's
//     executable as it arrives and checks its minisign signature with the compiled-in key from
//     there; the update keeps the file until it goes. Progress goes to the channel as
//     {"event": "Started", "data": {"contentLength"}}, {"event": "Progress", "data": {"chunkLength"}},
//     {"event": "Finished"}
//   install {rid}: puts the checked package in place of this program's executable, once it is a
//     program that starts here (checked off the main thread), and restarts. A package whose
//     program does not start here goes at once, and its release is refused for the rest of the
//     run: check answers that refusal instead of offering it again.
//   download_and_install {rid, onEvent}
// A failed check, download or signature installs nothing and leaves the running program as it is.
// Refusals answer in the page's language; their English account goes to standard error.
// A build without an HTTPS endpoint or a usable key has updates off: check answers kUpdatesOff.
#include <QList>
#include <QSslCertificate>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "shell/service.h"
#include "shell/services/page_channel.h"
#include "shell/services/program_checks.h"
#include "shell/services/refusal.h"
#include "shell/services/resources.h"

class QNetworkAccessManager;

namespace quorvane::shell::services {

struct FetchStep;
struct InstallRefusal;
struct UpdateResource;

// What a build that cannot update answers, in the page's language.
inline constexpr const char* kUpdatesOff = "Обновления в этой сборке отключены";
// The most a download may hold, the page's own cap for packages (200 MiB), and its refusal.
inline constexpr std::size_t kPackageLimit = 209715200;
inline constexpr const char* kPackageTooLarge = "Слишком большой пакет";

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // the release description's address; HTTPS only
  std::string pubkey;                  // Base64 of the minisign public-key document
  std::string current_version;
  std::filesystem::path executable;  // the file that install replaces
  // Extra certificate authorities beside the system's (a test's own authority).
  QList<QSslCertificate> extra_authorities;
  // Ends this program in order and starts the installed one in its place.
  std::function<void()> restart;
};

class UpdaterService : public Service {
 public:
  // Main thread, after the Qt application exists.
  UpdaterService(UpdaterSettings settings, std::shared_ptr<ResourceTable> resources,
                 std::shared_ptr<PageChannel> channel);
  ~UpdaterService() override;
  std::string_view group() const override { return "updater"; }
  void invoke(std::string_view command, BridgeCall call) override;

 private:
  bool updates_possible() const;
  void check(BridgeCall call);
  void download(std::string_view command, BridgeCall call, bool then_install);
  void install(std::int64_t rid, const Responder& responder);
  void installed(const std::shared_ptr<UpdateResource>& update, const std::optional<InstallRefusal>& refusal,
                 const Responder& responder);
  // Fetches `url`, handing each piece of the body to `take` as it arrives (its refusal stops
  // the transfer); `done` gets the refusal that ended it, or nothing once the body is whole.
  using Take = std::function<std::optional<Refusal>(std::span<const std::uint8_t>)>;
  void get(const std::string& url, const FetchStep& step, std::optional<ChannelRef> progress, Take take,
           std::function<void(std::optional<Refusal>)> done);

  UpdaterSettings settings_;
  std::shared_ptr<ResourceTable> resources_;
  std::shared_ptr<PageChannel> channel_;
  std::unique_ptr<QNetworkAccessManager> network_;
  TrialStop trial_stop_;   // ends them when this service goes
  std::thread installer_;  // the checks of a new program, while they run
  // The releases whose program did not start here, by version, package and signature, and why.
  std::vector<std::pair<std::string, Refusal>> refused_;
  // Every update handed out, so a refusal reaches each that holds the same release.
  std::vector<std::weak_ptr<UpdateResource>> updates_;
};

}  // namespace quorvane::shell::services
