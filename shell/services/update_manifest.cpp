/*
 * Turns the JSON text of a release manifest into a Release for one target. Each required member is
 * checked in turn, and the first that fails ends the parse with a message saying which. The
 * signature is decoded from Base64 here but not verified.
 */
#include "shell/services/update_manifest.h"

#include <sodium.h>

#include <vector>

#include "context/version.h"

namespace quorvane::shell::services {

namespace {

using R = platform::Result<Release>;

// A member that is missing or not a string reads as empty, so optional ones need no check, while
// an empty url or signature is refused further down.
std::string text_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  char first = url[scheme.size()];
  return first != '/' && first != '?' && first != '#';
}

platform::Result<Release> parse_release_manifest(std::string_view body, std::string_view target) {
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object and
  // fails the next test.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (!doc.is_object()) return R::failure("invalid update manifest: not a JSON object");
  Release r;
  r.version = text_member(doc, "version");
  if (!parse_version(r.version)) return R::failure("invalid update manifest: bad version \"" + r.version + "\"");
  r.notes = text_member(doc, "notes");
  r.pub_date = text_member(doc, "pub_date");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return R::failure("invalid update manifest: no platforms");
  }
  auto entry = platforms->find(std::string(target));
  if (entry == platforms->end() || !entry->is_object()) {
    return R::failure("the update manifest has no package for " + std::string(target));
  }
  r.url = text_member(*entry, "url");
  if (!is_https_url(r.url)) return R::failure("invalid update manifest: the package address is not HTTPS");
  const std::string sig64 = text_member(*entry, "signature");
  // Room for the decoded bytes, rounded up: 12 characters give 12 / 4 * 3 + 3 = 12 bytes of room
  // for 9 decoded ones.
  std::vector<unsigned char> sig(sig64.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // The decoder may stop early at a foreign character and still report success, so the end pointer
  // must have reached the end of the text. Empty text would decode without error and is refused on
  // its own.
  if (sodium_init() < 0 || sig64.empty() ||
      sodium_base642bin(sig.data(), sig.size(), sig64.data(), sig64.size(), "\r\n", &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != sig64.data() + sig64.size()) {
    return R::failure("invalid update manifest: the signature is not Base64");
  }
  r.signature.assign(reinterpret_cast<const char*>(sig.data()), len);
  // The document moves last, because platforms and entry point into it.
  r.raw = std::move(doc);
  return R::success(std::move(r));
}

}  // namespace quorvane::shell::services
