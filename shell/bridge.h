#pragma once
// The page bridge: checks the invoke key of every call, sets its origin from the calling page,
// admits it by the page's grants and hands it to its service or to the invoke handler. Every
// call with an id is answered exactly once, from whichever thread finishes it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/builder.h"
#include "shell/service.h"
#include "shell/wire_bytes.h"

namespace quorvane::shell {

inline constexpr std::string_view kAppOrigin = "quorvane://localhost";
// Arguments nested deeper than this are refused before anything walks them.
inline constexpr std::size_t kMaxArgsDepth = 64;

// The documents of one page, one after another. Each document of the application's origin
// announces itself before its first call, {"document": <its token>, "key": <invoke key>}, and
// names its token in every call; every answer names the document of its call, and the page's
// script takes only what names its own. Only the latest announced document is served, while a
// load runs too (a navigation the host refuses leaves it in place): a call of any other
// document is answered with kNotTheDocument and runs nothing. Main thread, but generation().
class PageDocuments {
 public:
  // `begun` runs when a new document has announced itself, or has loaded without having done so
  // yet: what earlier ones held goes.
  explicit PageDocuments(std::function<void()> begun) : begun_(std::move(begun)) {}
  void load_started() { announced_ = false; }
  // `replaced`: the load brought a new document. One that did not (a navigation refused or
  // stopped) leaves the page its document and everything that document holds.
  void load_ended(bool replaced);
  void announced(const std::string& token);
  bool admits(const nlohmann::json& token) const;
  // The document the page's messages are for; empty while it has not announced itself.
  const std::string& current() const { return current_; }
  // Raised each time a new document takes the page: a message sent under an earlier count is
  // for a document that is gone. Any thread.
  std::uint64_t generation() const { return generation_.load(); }

 private:
  void replace(std::string token);

  std::function<void()> begun_;
  std::string current_;
  bool announced_ = false;  // since the last load started
  std::atomic<std::uint64_t> generation_{0};
};

// The answer to a call of a document that is not the page's latest.
inline constexpr std::string_view kNotTheDocument = "the call's document is no longer the page's";

// Who calls: the page's current address as the web view reports it, never as the page says.
// `documents`, when given, admits only the page's current document.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string url;
  PageDocuments* documents = nullptr;
};

struct Origin {
  bool local = false;
  std::string url;  // the page's address, for a remote origin
};

// Local when the page was served by the shell under the application's own origin.
Origin origin_of(std::string_view page_url);

// The refusal text for a call the grants do not admit, or nothing when admitted.
using Admission =
    std::function<std::optional<std::string>(const std::string& command, const Caller& caller, const Origin& origin)>;

class Bridge {
 public:
  // Carries one JSON text back to the calling page; may be called from any thread.
  using Sink = std::function<void(std::string text)>;

  Bridge(std::string invoke_key, Admission admission, InvokeHandler handler);

  void add_service(std::shared_ptr<Service> service);

  // One message from the page: {"id": n, "cmd": name, "args": {...}, "key": invoke key,
  // "document": token}, or a document's announcement (PageDocuments). Bytes
  // in the arguments and the answer cross as wire_bytes.h describes; arguments that nest deeper
  // than kMaxArgsDepth are refused.
  void receive(std::string_view text, const Caller& caller, const Sink& sink);
  // The same with Base64 runs beside the text, which stand for its {"__bytes__": n} markers.
  void receive(std::string_view text, const WireRuns& runs, const Caller& caller, const Sink& sink);

  // A call made by the shell itself on behalf of the page (a refused navigation handed to the
  // opener); admitted like any page call.
  void dispatch(std::string command, nlohmann::json args, const Caller& caller, Responder responder);

 private:
  std::string key_;
  Admission admission_;
  InvokeHandler handler_;
  std::map<std::string, std::shared_ptr<Service>, std::less<>> services_;
};

}  // namespace quorvane::shell
