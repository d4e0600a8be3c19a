// The updater against a local HTTPS server whose certificate comes from an authority made for
// this run, with packages signed by Debian's minisign with keys made for this run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "shell/services/test_call.h"
#include "shell/services/test_channel.h"
#include "shell/services/test_minisign.h"
#include "shell/services/updater_service.h"

namespace quorvane::shell::services {
namespace {

namespace fs = std::filesystem;
using testing_support::Answer;
using testing_support::KeyPair;
using testing_support::read_text;
using testing_support::RecordingChannel;
using testing_support::run;
using testing_support::shell_quote;
using testing_support::write_bytes;

// Shared by the whole suite: SetUpTestSuite fills it once and the tests read it, while each test
// keeps its own program file and counters in the fixture. The package stays in memory so that a
// download or an installed program can be compared with it byte for byte.
struct World {
  fs::path dir;
  KeyPair key, other;
  std::vector<std::uint8_t> package;
  QList<QSslCertificate> authority;
  QProcess server;
  int port = 0;

  // Valid only once the server has reported its port; until then port is 0. Passing another host
  // reaches for the same server under a name its certificate doesn't carry.
  std::string origin(const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(port);
  }
};
// A pointer, not a global object, because World holds a QProcess: it is made after main has
// created the QCoreApplication and deleted before that goes away.
World* world = nullptr;

// The cap is the page's own for the packages it downloads itself, 200 MiB.
static_assert(kPackageLimit == 209715200);

// Creates missing parent folders, so a manifest can name a release that has no folder yet. The
// stream is a temporary, closed at the end of its statement, so the file is complete on return.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Publishes a release at the address endpoint(name) builds. The version is whatever the caller
// claims, independent of the package it points to, so one package can serve a newer, an equal and
// an older release. The URL includes the server's port, so call this only after the server has
// started.
void manifest(const std::string& name, const std::string& version, const std::string& package_path,
              const std::string& signature) {
  nlohmann::json doc{{"version", version},
                     {"notes", "notes of " + version},
                     {"pub_date", "2026-12-01T00:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64",
                        {{"url", world->origin() + package_path}, {"signature", testing_support::base64(signature)}}}}}};
  write_text(world->dir / "www/releases" / name / "latest.json", doc.dump());
}

class Updater : public ::testing::Test {
 protected:
  // The order matters: certificates before the server that loads them, the server before the
  // manifests that contain its port, and the package before its signature.
  static void SetUpTestSuite() {
    world = new World;
    world->dir = testing_support::temp_dir("updater");
    const fs::path d = world->dir;
    const std::string q = shell_quote(d.string());
    // A certificate authority and a server certificate for 127.0.0.1 only.
    run("cd " + q +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Quorvane Test Authority'");
    // The address goes in as an IP entry of subjectAltName, which a client compares with the host
    // in the URL. localhost is left out, and the wrong-host test depends on that.
    write_text(d / "ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    run("cd " + q +
        " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
        "-keyout server.key -out server.csr -subj '/CN=127.0.0.1' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile ext.cnf -out server.pem");
    // Just the authority's certificate, not the server's: service() passes it as an extra
    // authority, so the system's own store needs no change.
    world->authority = QSslCertificate::fromPath(QString::fromStdString((d / "ca.pem").string()));

    // The first pair is the one whose public key service() configures. The second signs a single
    // release, to show that a signature by an unconfigured key is refused.
    world->key = KeyPair::make(d / "release");
    world->other = KeyPair::make(d / "stranger");

    world->server.setProgram(QUORVANE_NODE);
    world->server.setArguments({QUORVANE_HTTPS_SERVER, "--root", QString::fromStdString((d / "www").string()), "--cert",
                                QString::fromStdString((d / "server.pem").string()), "--key",
                                QString::fromStdString((d / "server.key").string())});
    // Makes www as well, so the server's root exists before it starts.
    fs::create_directories(d / "www/releases/pkg");
    world->server.start();
    ASSERT_TRUE(world->server.waitForStarted());
    ASSERT_TRUE(world->server.waitForReadyRead(20000));
    // The first line the server prints is its port, so the test fixes no number in advance. If the
    // line isn't a number, toInt gives 0 and the assertion below stops the setup.
    world->port = world->server.readLine().trimmed().toInt();
    ASSERT_GT(world->port, 0);

    // The package is a program of this machine that answers its check mode as release 0.3.0;
    // bytes after its last segment change nothing, the version's mark ends them.
    const std::string stand_in = read_text(QUORVANE_RELEASE_STAND_IN);
    world->package.assign(stand_in.begin(), stand_in.end());
    std::mt19937 random(42);
    while (world->package.size() < 300 * 1024) world->package.push_back(static_cast<std::uint8_t>(random()));
    // Has to be appended last: the version is marked at the end of the file, so padding after it
    // would hide it.
    const std::string mark = "\nQuorvane 0.3.0\n";
    world->package.insert(world->package.end(), mark.begin(), mark.end());
    const std::string program = read_text("/bin/true");
    write_bytes(d / "www/releases/pkg/quorvane-0.3.0", world->package);
    // One signature over the full package, reused by five manifests. Where one of those releases
    // is refused, the reason therefore lies in its version or its file, not in the signing.
    const std::string good = world->key.sign(d / "www/releases/pkg/quorvane-0.3.0", "quorvane 0.3.0");
    manifest("good", "0.3.0", "/releases/pkg/quorvane-0.3.0", good);
    // The running version is 0.2.8 in service(), so 0.2.7 and 0.2.8 must both lead to no update
    // although package and signature are good.
    manifest("older", "0.2.7", "/releases/pkg/quorvane-0.3.0", good);
    manifest("equal", "0.2.8", "/releases/pkg/quorvane-0.3.0", good);
    // No file of this name is written, so the check succeeds and the download is what meets the
    // 404.
    manifest("no-package", "0.3.0", "/releases/pkg/quorvane-0.3.0-missing", good);

    write_bytes(d / "other-content", {'o', 't', 'h', 'e', 'r'});
    // The right key over different content: the key matches and the bytes don't.
    manifest("wrong-signature", "0.3.0", "/releases/pkg/quorvane-0.3.0",
             world->key.sign(d / "other-content", "quorvane 0.3.0"));
    // The reverse case: the signature fits these very bytes, but its key isn't the configured one,
    // so the refusal must name the key.
    manifest("other-key", "0.3.0", "/releases/pkg/quorvane-0.3.0",
             world->other.sign(d / "www/releases/pkg/quorvane-0.3.0", "quorvane 0.3.0"));
    // Cuts 1000 bytes from the end, for example 307216 down to 306216, and keeps the signature of
    // the whole package.
    std::vector<std::uint8_t> truncated(world->package.begin(), world->package.end() - 1000);
    write_bytes(d / "www/releases/pkg/quorvane-0.3.0-cut", truncated);
    manifest("truncated", "0.3.0", "/releases/pkg/quorvane-0.3.0-cut", good);

    // Signed packages that must never take the program's place: no program at all, and a
    // program of this machine whose loader cannot find a library it needs.
    signed_package("not-a-program", std::vector<std::uint8_t>(world->package.begin() + 4096, world->package.end()));
    std::string missing_library = program;
    // The setup needs a program that names its C library in plain text; the assertion stops it
    // where /bin/true doesn't.
    const auto at = missing_library.find("libc.so.6");
    ASSERT_NE(at, std::string::npos);
    // Both names are nine characters long, so every offset in the file stays valid and the loader
    // fails on the missing library rather than on a damaged file.
    missing_library.replace(at, 9, "libq.so.6");
    signed_package("cannot-start", std::vector<std::uint8_t>(missing_library.begin(), missing_library.end()));
  }

  // Signs exactly the bytes it publishes, with the configured key and a newer version. Check and
  // download must therefore succeed for these releases, leaving the install as the step that
  // refuses them.
  static void signed_package(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = world->dir / "www/releases/pkg" / ("quorvane-" + name);
    write_bytes(file, bytes);
    manifest(name, "0.3.0", "/releases/pkg/quorvane-" + name, world->key.sign(file, "quorvane 0.3.0"));
  }

  // Closes the server's standard input and gives it five seconds to end before killing it. The
  // folder is removed after that, as the server serves files from it.
  static void TearDownTestSuite() {
    world->server.closeWriteChannel();
    if (!world->server.waitForFinished(5000)) world->server.kill();
    fs::remove_all(world->dir);
    delete world;
    world = nullptr;
  }

  // Runs before each test, so a program replaced by one test is never the starting point of the
  // next.
  void SetUp() override { fresh_program(); }

  // A program file of its own for the next install.
  void fresh_program() {
    // The counter is static because each test gets a new fixture object; a plain member would
    // start again and reuse exe-1.
    exe_ = world->dir / ("exe-" + std::to_string(++counter_)) / "quorvane";
    fs::create_directories(exe_.parent_path());
    write_text(exe_, "the running program");
    // Sets the execute bit from the start, as on a real program; the install test checks that the
    // replaced file has it too.
    fs::permissions(exe_, fs::perms::owner_all);
  }

  // Copies exe_ into the settings, so call fresh_program() before this, not after. The restart is
  // only counted. Its callback holds the fixture's this pointer, so the service must not outlive
  // the test. All services of one test share the resource table and the channel.
  std::unique_ptr<UpdaterService> service(const std::string& endpoint, bool trust_authority = true) {
    UpdaterSettings s;
    s.endpoints = {endpoint};
    s.pubkey = world->key.document_base64();
    s.current_version = "0.2.8";
    s.executable = exe_;
    if (trust_authority) s.extra_authorities = world->authority;
    s.restart = [this] { ++restarts_; };
    return std::make_unique<UpdaterService>(s, resources_, channel_);
  }

  // Calls and waits for the answer; the limit only stops a broken run from hanging.
  std::shared_ptr<Answer> call(Service& s, const std::string& command, nlohmann::json args = nlohmann::json::object(),
                               int limit_ms = 30000) {
    // The command may be answered during invoke or later from the event loop. The loop is entered
    // only when no answer is there yet, and the timer looks for one every 5 ms.
    auto answer = testing_support::invoke(s, command, std::move(args));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (answer->answered) loop.quit();
    });
    poll.start(5);
    // The loop is the timer's context object, so a limit that outlasts this call is dropped with
    // the loop instead of firing into a later one.
    QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
    if (!answer->answered) loop.exec();
    QCoreApplication::processEvents();  // deferred work such as the restart
    EXPECT_TRUE(answer->answered) << command;
    return answer;
  }

  std::string endpoint(const std::string& name) { return world->origin() + "/releases/" + name + "/latest.json"; }

  // The whole road for a release that must not install: each step fails or finds nothing, and
  // the program file stays as it was.
  void expect_nothing_installed(const std::string& name, const std::string& expected_error) {
    // The check has to succeed first: these releases look like proper updates, and their fault
    // shows only once the package is fetched.
    auto updater = service(endpoint(name));
    auto checked = call(*updater, "check");
    ASSERT_TRUE(checked->ok) << checked->value;
    const auto rid = checked->value["rid"];
    auto downloaded = call(*updater, "download", {{"rid", rid}, {"onEvent", {{"__channel__", 1}}}});
    EXPECT_FALSE(downloaded->ok);
    EXPECT_EQ(downloaded->value, expected_error);
    // The failed download leaves nothing to install, so this answer speaks of a missing download
    // and doesn't repeat the download's error.
    auto installed = call(*updater, "install", {{"rid", rid}});
    EXPECT_FALSE(installed->ok);
    EXPECT_EQ(installed->value, "обновление ещё не загружено и не проверено");
    // Fetches the package anew under the same handle, so it must end in the same error as the
    // separate download.
    auto both = call(*updater, "download_and_install", {{"rid", rid}});
    EXPECT_FALSE(both->ok);
    EXPECT_EQ(both->value, downloaded->value);
    EXPECT_EQ(read_text(exe_), "the running program");
    EXPECT_EQ(beside_program(), std::vector<std::string>{"quorvane"}) << "a refused download keeps nothing";
    EXPECT_EQ(restarts_, 0);
  }

  // The names in the program's folder, sorted.
  std::vector<std::string> beside_program() const {
    // Directory iteration has no defined order, hence the sort. A dot sorts before letters, so a
    // waiting .quorvane.update- file comes ahead of quorvane.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(exe_.parent_path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline int counter_ = 0;
  fs::path exe_;
  // Starts at zero for each test, since the framework builds a new fixture object per test.
  int restarts_ = 0;
  // Kept by the fixture so that a test can close a handle itself and see what happens to the file
  // behind it.
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::shared_ptr<RecordingChannel> channel_ = std::make_shared<RecordingChannel>();
};

// Follows the steps separately: check gives a handle, download puts the package beside the
// program, and install swaps it in and asks for the restart. The program file is read after each
// of the last two to show which one changes it.
TEST_F(Updater, ASignedNewerReleaseInstallsAndRestarts) {
  auto updater = service(endpoint("good"));
  auto checked = call(*updater, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  EXPECT_EQ(checked->value["version"], "0.3.0");
  EXPECT_EQ(checked->value["currentVersion"], "0.2.8");
  EXPECT_EQ(checked->value["body"], "notes of 0.3.0");
  const auto rid = checked->value["rid"];

  // The channel number is arbitrary, but it must come back as the id of the Progress events
  // checked below.
  auto downloaded = call(*updater, "download", {{"rid", rid}, {"onEvent", {{"__channel__", 9}}}});
  ASSERT_TRUE(downloaded->ok) << downloaded->value;
  EXPECT_EQ(read_text(exe_), "the running program") << "download alone changes nothing";
  auto events = channel_->sent();
  // The least possible: Started, one Progress and Finished. The number of chunks depends on how
  // the data arrives, so only their sum is compared.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().message,
            (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", world->package.size()}}}}));
  EXPECT_EQ(events.back().message, (nlohmann::json{{"event", "Finished"}}));
  std::size_t total = 0;
  // Skips the first and last events, which were compared above. Writing i + 1 < size avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].message["event"], "Progress");
    EXPECT_EQ(events[i].id, 9);
    total += events[i].message["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(total, world->package.size());
  // The package waits on the disk beside the program, as it arrived.
  const auto names = beside_program();
  ASSERT_EQ(names.size(), 2u);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the name open.
  EXPECT_EQ(names[0].rfind(".quorvane.update-", 0), 0u) << names[0];
  const std::string waiting = read_text(exe_.parent_path() / names[0]);
  EXPECT_EQ(std::vector<std::uint8_t>(waiting.begin(), waiting.end()), world->package);

  auto installed = call(*updater, "install", {{"rid", rid}});
  ASSERT_TRUE(installed->ok) << installed->value;
  const std::string now = read_text(exe_);
  EXPECT_EQ(std::vector<std::uint8_t>(now.begin(), now.end()), world->package);
  EXPECT_EQ(restarts_, 1);
  EXPECT_TRUE((fs::status(exe_).permissions() & fs::perms::owner_exec) != fs::perms::none);
  // The waiting file is gone and the previous program remains as quorvane.old.
  EXPECT_EQ(beside_program(), (std::vector<std::string>{"quorvane", "quorvane.old"}));
}

// The waiting package belongs to its handle: closing the handle without installing must delete the
// file, or abandoned downloads would pile up beside the program.
TEST_F(Updater, AReleasedUpdateTakesItsPackageAlong) {
  auto updater = service(endpoint("good"));
  auto checked = call(*updater, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  const std::int64_t rid = checked->value["rid"];
  ASSERT_TRUE(call(*updater, "download", {{"rid", rid}})->ok);
  EXPECT_EQ(beside_program().size(), 2u);
  resources_->close(rid);
  EXPECT_EQ(beside_program(), std::vector<std::string>{"quorvane"});
}

// Passes no onEvent, so the command must also work without a channel for its progress.
TEST_F(Updater, DownloadAndInstallInOneCall) {
  auto updater = service(endpoint("good"));
  auto checked = call(*updater, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  auto done = call(*updater, "download_and_install", {{"rid", checked->value["rid"]}});
  ASSERT_TRUE(done->ok) << done->value;
  EXPECT_EQ(read_text(exe_).size(), world->package.size());
  EXPECT_EQ(restarts_, 1);
}

TEST_F(Updater, AWrongSignatureInstallsNothing) {
  expect_nothing_installed("wrong-signature", "подпись пакета не сходится с его содержимым");
}

TEST_F(Updater, AnotherKeysSignatureInstallsNothing) {
  expect_nothing_installed("other-key", "пакет подписан чужим ключом");
}

// The server delivers the shortened file as a complete response, so the transfer itself succeeds.
// It is the signature that catches the missing bytes, hence the same message as for altered
// content.
TEST_F(Updater, ATruncatedPackageInstallsNothing) {
  expect_nothing_installed("truncated", "подпись пакета не сходится с его содержимым");
}

// A signed package is installed only when this machine can start it; until then the program
// file stays as it was and nothing restarts. A package that cannot go at once, and its release
// is not offered again in this run: each later step answers why; the next run tries again.
TEST_F(Updater, ASignedPackageThatCannotRunIsNeverInstalled) {
  const struct {
    const char* release;
    const char* refusal;
  } rows[] = {
      {"not-a-program", "в пакете нет программы для этой системы"},
      {"cannot-start", "программе из пакета не хватает библиотеки libq.so.6"},
  };
  for (const auto& row : rows) {
    // SetUp makes a single program file per test; the second row needs its own folder for the file
    // counts below to hold.
    fresh_program();
    auto updater = service(endpoint(row.release));
    auto checked = call(*updater, "check");
    ASSERT_TRUE(checked->ok) << checked->value;
    const auto rid = checked->value["rid"];
    auto downloaded = call(*updater, "download", {{"rid", rid}});
    ASSERT_TRUE(downloaded->ok) << row.release << ", whose signature is good: " << downloaded->value;
    // The page's start-up check may hold the same release under another handle.
    const auto other = call(*updater, "check")->value["rid"];
    ASSERT_TRUE(call(*updater, "download", {{"rid", other}})->ok);
    EXPECT_EQ(beside_program().size(), 3u) << row.release << ": the packages wait for their install";
    const std::string cannot = "Не удалось установить обновление: " + std::string(row.refusal);
    auto installed = call(*updater, "install", {{"rid", rid}});
    EXPECT_FALSE(installed->ok) << row.release;
    EXPECT_EQ(installed->value, cannot);
    EXPECT_TRUE(read_text(exe_) == "the running program") << row.release;
    // Two packages were waiting, one per handle. Refusing one install removes both, since both
    // belong to the refused release.
    EXPECT_EQ(beside_program(), std::vector<std::string>{"quorvane"}) << row.release << ": the package goes at once";
    EXPECT_EQ(restarts_, 0) << row.release;

    const std::string again = "обновление 0.3.0 уже отклонено: " + std::string(row.refusal);
    // The handles stay known after the refusal. Install repeats its first answer, even for the
    // second handle, whose own package was never tried, while download and check say that the
    // release was already rejected.
    EXPECT_EQ(call(*updater, "install", {{"rid", rid}})->value, cannot) << row.release;
    EXPECT_EQ(call(*updater, "install", {{"rid", other}})->value, cannot) << row.release;
    EXPECT_EQ(call(*updater, "download", {{"rid", rid}})->value, again) << row.release;
    auto rechecked = call(*updater, "check");
    EXPECT_FALSE(rechecked->ok) << row.release;
    EXPECT_EQ(rechecked->value, again);
    EXPECT_EQ(beside_program(), std::vector<std::string>{"quorvane"}) << row.release;
    // A new service object plays the next run. It shares the resource table and the program's
    // folder with the old one, so the refusal must live in the service and not in either of those.
    EXPECT_TRUE(call(*service(endpoint(row.release)), "check")->ok) << row.release << ": the next run asks again";
  }
}

TEST_F(Updater, TheDownloadIsCappedAt200MiB) {
  // Packages around the cap, made here alone since signing one takes a while; sparse files, so
  // they take no room on the disk. The one past the cap is refused before any signature counts.
  for (const auto& [name, size] : {std::pair<std::string, std::uintmax_t>{"at-cap", kPackageLimit},
                                   std::pair<std::string, std::uintmax_t>{"over-cap", kPackageLimit + 1}}) {
    const fs::path file = world->dir / "www/releases/pkg" / ("quorvane-" + name);
    // Creates an empty file and then extends it; the added part reads as zeros without being
    // written. The sizes are 209715200 and 209715201 bytes.
    std::ofstream(file, std::ios::binary).close();
    fs::resize_file(file, size);
    // The file past the cap carries a signature over other content. If the size weren't checked
    // first, the answer would be the signature error instead of the one expected below.
    const fs::path signed_file = size == kPackageLimit ? file : world->dir / "other-content";
    manifest(name, "0.3.0", "/releases/pkg/quorvane-" + name, world->key.sign(signed_file, "quorvane 0.3.0"));
  }
  auto updater = service(endpoint("at-cap"));
  auto checked = call(*updater, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  // Waits up to two minutes instead of the usual 30 seconds, because 200 MiB are transferred and
  // verified.
  auto at_cap = call(*updater, "download", {{"rid", checked->value["rid"]}}, 120000);
  EXPECT_TRUE(at_cap->ok) << "a package of exactly 200 MiB downloads: " << at_cap->value;

  auto over = service(endpoint("over-cap"));
  checked = call(*over, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  auto refused = call(*over, "download_and_install", {{"rid", checked->value["rid"]}}, 120000);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->value, "Слишком большой пакет");
  EXPECT_TRUE(read_text(exe_) == "the running program");
  // checked now holds the second release's handle. The first handle is still open, so its package
  // remains: with the program that makes two files.
  resources_->close(checked->value["rid"]);
  EXPECT_EQ(beside_program().size(), 2u) << "only the package at the cap waits";
}

// Having no update is a successful answer with a null value, not an error; the page can tell it
// from a failed check by that.
TEST_F(Updater, AnOlderOrEqualVersionIsNoUpdate) {
  for (const char* name : {"older", "equal"}) {
    auto updater = service(endpoint(name));
    auto checked = call(*updater, "check");
    ASSERT_TRUE(checked->ok) << checked->value;
    EXPECT_EQ(checked->value, nullptr) << name;
  }
  EXPECT_EQ(read_text(exe_), "the running program");
}

// A build that cannot update says so in the page's language, whatever the check would meet.
TEST_F(Updater, ABuildWithoutAnHttpsEndpointOrAKeyHasUpdatesOff) {
  // Same server, port and path as the good release, so the scheme is all that differs.
  const std::string http = "http://127.0.0.1:" + std::to_string(world->port) + "/releases/good/latest.json";
  const struct {
    const char* name;
    std::string endpoint, pubkey;
  } rows[] = {
      {"a plain HTTP endpoint", http, world->key.document_base64()},
      {"no key", endpoint("good"), ""},
      {"a key that is no key document", endpoint("good"), testing_support::base64("untrusted comment: x\nRWQ\n")},
      {"neither", http, ""},
  };
  for (const auto& row : rows) {
    // Filled in by hand because service() always uses the configured key. No restart callback is
    // set, as the check already refuses.
    UpdaterSettings s;
    s.endpoints = {row.endpoint};
    s.pubkey = row.pubkey;
    s.current_version = "0.2.8";
    s.executable = exe_;
    s.extra_authorities = world->authority;
    UpdaterService updater(s, resources_, channel_);
    auto checked = call(updater, "check");
    EXPECT_FALSE(checked->ok) << row.name;
    EXPECT_EQ(checked->value, "Обновления в этой сборке отключены") << row.name;
  }
  // The last case has a good key but an empty endpoint list, which must count as updates being off
  // too.
  UpdaterSettings none;
  none.pubkey = world->key.document_base64();
  UpdaterService without_endpoint(none, resources_, channel_);
  EXPECT_EQ(call(without_endpoint, "check")->value, "Обновления в этой сборке отключены");
}

TEST_F(Updater, AnUntrustedCertificateOrAnotherHostIsRefused) {
  // Without the extra authority the server's certificate leads to an issuer the system doesn't
  // know, so the connection must fail before any manifest is read.
  auto untrusted = service(endpoint("good"), /*trust_authority=*/false);
  auto checked = call(*untrusted, "check");
  EXPECT_FALSE(checked->ok);
  EXPECT_EQ(checked->value, "нет ответа от сервера обновлений (подлинность сервера не подтверждена)");

  // The certificate names 127.0.0.1 only.
  auto wrong_host = service(world->origin("localhost") + "/releases/good/latest.json");
  // The authority is trusted here, so the host name is what the certificate doesn't cover.
  auto other = call(*wrong_host, "check");
  EXPECT_FALSE(other->ok) << other->value;
}

TEST_F(Updater, UnknownHandlesAndMissingReleases) {
  // No manifest was written under this name, so the check itself gets the 404, unlike the
  // no-package release, where the check passes and the download fails.
  auto updater = service(endpoint("missing"));
  auto checked = call(*updater, "check");
  EXPECT_FALSE(checked->ok);
  EXPECT_EQ(checked->value, "сервер обновлений ответил кодом HTTP 404");
  // A package that is not there, and a server that is not there.
  auto no_package = service(endpoint("no-package"));
  checked = call(*no_package, "check");
  ASSERT_TRUE(checked->ok) << checked->value;
  EXPECT_EQ(call(*no_package, "download", {{"rid", checked->value["rid"]}})->value,
            "сервер отдал пакет обновления с кодом HTTP 404");
  // Nothing is expected to listen on port 1, so the connection is refused at once and no time
  // limit has to run out.
  auto nobody = service("https://127.0.0.1:1/releases/good/latest.json");
  EXPECT_EQ(call(*nobody, "check")->value, "нет ответа от сервера обновлений (соединение отклонено)");
  EXPECT_EQ(beside_program(), std::vector<std::string>{"quorvane"});

  // A handle that was never given out, then one of the wrong type: the first fails at the lookup,
  // the second already when the arguments are read.
  auto install = call(*updater, "install", {{"rid", 999}});
  EXPECT_EQ(install->value, "resource id 999 is invalid");
  auto download = call(*updater, "download", {{"rid", "x"}});
  EXPECT_EQ(download->value, "invalid args `rid` for command `download`: expected an integer");
}

}  // namespace
}  // namespace quorvane::shell::services

int main(int argc, char** argv) {
  // Must exist before the tests run, since the suite starts a QProcess and waits in event loops.
  // The core application is enough because no window is opened.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
