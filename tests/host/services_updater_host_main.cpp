// A test build of the host whose updater asks the test's own HTTPS server: the endpoint, the
// public key and an extra certificate authority come from the environment. The program itself
// only ever trusts the system's authorities and its compiled-in endpoint and key. A copy with a
// version written after its end (test_release_version.h) is that version, as a release would be.
#include <QSslCertificate>
#include <QSslConfiguration>
#include <cstdlib>
#include <string>

#include "host/run.h"
#include "shell/services/test_release_version.h"

int main(int argc, char** argv) {
  const char* authority = std::getenv("QUORVANE_TEST_UPDATE_CA");
  const char* endpoint = std::getenv("QUORVANE_TEST_UPDATE_ENDPOINT");
  const char* pubkey = std::getenv("QUORVANE_TEST_UPDATE_PUBKEY");
  if (authority) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(authority)));
    QSslConfiguration::setDefaultConfiguration(tls);
  }
  quorvane::host::RunInputs inputs;
  inputs.build_context = [endpoint = std::string(endpoint ? endpoint : ""),
                          pubkey = std::string(pubkey ? pubkey : "")](quorvane::AssetTable table) {
    quorvane::AppContext context = quorvane::build_app_context(table);
    if (auto version = quorvane::shell::services::testing_support::version_after_end()) {
      context.settings.version = *version;
    }
    if (!endpoint.empty()) context.settings.updater.endpoints = {endpoint};
    if (!pubkey.empty()) context.settings.updater.pubkey = pubkey;
    return context;
  };
  return quorvane::host::run({argv, argv + argc}, inputs);
}
