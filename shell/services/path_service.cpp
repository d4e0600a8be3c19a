/*
 * Answers path commands by splitting text at slashes and folding the parts. The commands are tried
 * in turn, and each branch replies through the call's responder and returns, so an unknown command
 * falls through to the rejection at the end. An ArgError thrown on the way becomes a rejection
 * too. Results of join, resolve, dirname, extname and basename all pass through the same
 * normalisation.
 */
#include "shell/services/path_service.h"

#include <vector>

#include "shell/services/args.h"

namespace quorvane::shell::services {

namespace {

// Cuts at every slash and keeps empty parts: "/a//b/" gives "", "a", "", "b", "". The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> kept;
  for (auto part : components(path)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels only a real name before it: "a/../../b" becomes "../b", and "../.." stays
      // whole. At the root it is dropped, so "/../b" becomes "/b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  // A relative path that folds away entirely, such as "a/..", also ends as ".".
  return out.empty() ? "." : out;
}

void PathService::invoke(std::string_view command, BridgeCall call) {
  try {
    Args args(command, call.args);
    if (command == "resolve_directory") {
      auto base = resolve_base_directory(args.integer("directory"), env_);
      if (!base.ok()) return call.responder.reject(base.error());
      auto path = args.optional_text("path");
      std::filesystem::path out = base.value();
      if (path && !path->empty()) out /= *path;
      return call.responder.resolve(out.string());
    }
    if (command == "join" || command == "resolve") {
      std::string joined;
      for (const auto& part : args.texts("paths")) {
        if (part.empty()) continue;
        // For resolve an absolute part discards what came before: "a", "/b", "c" give "/b/c",
        // where join gives "a/b/c".
        if (command == "resolve" && part[0] == '/') {
          joined = part;
          continue;
        }
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += part;
      }
      // Still relative after all parts, so cwd_ goes in front; with no parts the answer is cwd_
      // itself, normalised.
      if (command == "resolve" && (joined.empty() || joined[0] != '/')) {
        joined = cwd_.string() + (joined.empty() ? "" : "/" + joined);
      }
      return call.responder.resolve(normalize_path(joined));
    }
    if (command == "normalize") return call.responder.resolve(normalize_path(args.text("path")));
    if (command == "is_absolute") {
      const std::string p = args.text("path");
      return call.responder.resolve(!p.empty() && p[0] == '/');
    }
    if (command == "dirname" || command == "extname" || command == "basename") {
      const std::filesystem::path p(args.text("path"));
      if (command == "dirname") {
        const std::string norm = normalize_path(p.string());
        if (norm == "/" || norm == "." || norm == "..")
          return call.responder.reject("Couldn't get the parent directory");
        auto slash = norm.rfind('/');
        if (slash == std::string::npos) return call.responder.resolve(".");
        // A slash at 0 means the parent is the root, for which substr would give an empty text.
        return call.responder.resolve(slash == 0 ? std::string("/") : norm.substr(0, slash));
      }
      // Normalised first because filename() of "/a/b.txt/" would be empty; without the trailing
      // slash it is "b.txt".
      const std::filesystem::path name = std::filesystem::path(normalize_path(p.string())).filename();
      if (command == "extname") {
        auto ext = name.extension().string();
        // The extension comes with its dot, so "a." yields just "." and ".profile" yields nothing;
        // both are rejected.
        if (ext.size() < 2) return call.responder.reject("Couldn't get the extension of the file");
        return call.responder.resolve(ext.substr(1));
      }
      std::string base = name.string();
      if (base.empty() || base == "." || base == "..") return call.responder.reject("Couldn't get the base name");
      // The suffix is compared as given, dot included, and must be shorter than the name: ".txt"
      // turns "a.txt" into "a" but leaves a file named ".txt" alone.
      if (auto ext = args.optional_text("ext"); ext && !ext->empty() && base.size() > ext->size() &&
                                                base.compare(base.size() - ext->size(), ext->size(), *ext) == 0) {
        base.resize(base.size() - ext->size());
      }
      return call.responder.resolve(base);
    }
    call.responder.reject("Command plugin:path|" + std::string(command) + " not found");
  } catch (const ArgError& e) {
    call.responder.reject(e.text);
  }
}

}  // namespace quorvane::shell::services
