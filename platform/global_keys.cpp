/*
 * Turns a shortcut text into an Accelerator in two passes: the text is first cut at its "+" signs,
 * then the parts are read left to right, modifier words setting bits and the last part becoming
 * the key. The first part that breaks the order ends the parse with an error quoting the whole
 * input. No state is kept between calls.
 */
#include "platform/global_keys.h"

#include <optional>
#include <vector>

namespace quorvane::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<unsigned> modifier(std::string_view word) {
  const std::string w = lower(word);
  if (w == "control" || w == "ctrl" || w == "commandorcontrol" || w == "cmdorctrl") return kControl;
  if (w == "alt" || w == "option") return kAlt;
  if (w == "shift") return kShift;
  if (w == "super" || w == "meta" || w == "cmd" || w == "command") return kSuper;
  return std::nullopt;
}

}  // namespace

bool Accelerator::operator==(const Accelerator& other) const {
  return modifiers == other.modifiers && lower(key) == lower(other.key);
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  using R = Result<Accelerator>;
  auto fail = [&](const std::string& why) {
    return R::failure("Couldn't parse shortcut \"" + std::string(text) + "\": " + why);
  };
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // With <=, a trailing separator still yields an empty part: "Control+" gives "Control" and "",
  // refused below, while "Control++" gives "Control" and "+".
  while (start <= text.size()) {
    auto plus = text.find('+', start);
    if (plus == std::string_view::npos) plus = text.size();
    // A "+" right after a separator is the plus key itself.
    if (plus == start && plus < text.size() && plus + 1 == text.size()) {
      parts.push_back(text.substr(plus, 1));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  Accelerator acc;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part.empty()) return fail("empty part");
    const bool last = i + 1 == parts.size();
    if (auto m = modifier(part)) {
      if (last) return fail("no key after the modifiers");
      // Synonyms share a bit, so "Ctrl+Control+M" is refused too.
      if (acc.modifiers & *m) return fail("modifier given twice");
      acc.modifiers |= *m;
      continue;
    }
    if (!last) return fail("only the last part may be a key");
    if (part.size() == 1) {
      char c = part[0];
      // A space is 32, so it is refused here and must be written "Space".
      if (c < 33 || c > 126) return fail("unsupported key");
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      acc.key = std::string(1, c);
    } else {
      // Longer names are kept as written, unchecked: "Blorp" passes here and fails in the X11
      // grab.
      acc.key = std::string(part);
    }
  }
  if (acc.key.empty()) return fail("no key");
  return R::success(std::move(acc));
}

}  // namespace quorvane::platform
