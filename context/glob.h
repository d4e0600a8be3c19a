#pragma once
// Glob patterns over window labels, URLs and paths: "*" any run of characters, "?" one
// character, "[...]" a set ("[!...]" its complement, "a-z" a range). Matching is case-sensitive.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

enum class GlobMode {
  // The whole text is one run: "*" also matches "/" (labels, URLs).
  Text,
  // "/" separates components: "*", "?" and sets never match it; a component "**" matches any
  // number of whole components (at least one when it ends the pattern, so "dir/**" does not
  // match "dir" itself). A leading dot needs no literal dot.
  Path,
};

class Glob {
 public:
  // Nothing when the pattern is malformed: an unclosed set, or in Path mode a "**" that is not
  // a whole component.
  static std::optional<Glob> compile(std::string_view pattern, GlobMode mode);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  enum class Kind : std::uint8_t { Literal, AnyChar, AnyRun, Set };
  struct Token {
    Kind kind = Kind::Literal;
    char literal = 0;
    bool negated = false;
    std::vector<std::pair<char, char>> ranges;  // for Set
  };
  // One path component, or the whole text in Text mode. `recursive` is the "**" component.
  struct Component {
    bool recursive = false;
    std::vector<Token> tokens;
  };

  static bool match_component(const std::vector<Token>& tokens, std::string_view text);
  static bool token_matches(const Token& token, char c);

  std::string pattern_;
  GlobMode mode_ = GlobMode::Text;
  std::vector<Component> components_;
};

// The text written so that a Glob matches exactly it ("*", "?", "[" and "]" put in sets).
std::string glob_escape(std::string_view literal);

}  // namespace quorvane
