#include "context/glob.h"

#include <algorithm>
#include <cstddef>

namespace quorvane {

namespace {

std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

}  // namespace

std::optional<Glob> Glob::compile(std::string_view pattern, GlobMode mode) {
  Glob glob;
  glob.pattern_ = std::string(pattern);
  glob.mode_ = mode;
  std::vector<std::string_view> parts;
  if (mode == GlobMode::Path) {
    parts = split_components(pattern);
  } else {
    parts.push_back(pattern);
  }
  for (std::string_view part : parts) {
    Component component;
    if (mode == GlobMode::Path && part == "**") {
      component.recursive = true;
      glob.components_.push_back(std::move(component));
      continue;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
      char c = part[i];
      Token token;
      if (c == '*') {
        if (mode == GlobMode::Path && i + 1 < part.size() && part[i + 1] == '*') return std::nullopt;
        // Runs of stars are one run in Text mode.
        if (!component.tokens.empty() && component.tokens.back().kind == Kind::AnyRun) continue;
        token.kind = Kind::AnyRun;
      } else if (c == '?') {
        token.kind = Kind::AnyChar;
      } else if (c == '[') {
        std::size_t j = i + 1;
        token.kind = Kind::Set;
        if (j < part.size() && part[j] == '!') {
          token.negated = true;
          ++j;
        }
        bool first = true;
        bool closed = false;
        while (j < part.size()) {
          char lo = part[j];
          if (lo == ']' && !first) {
            closed = true;
            break;
          }
          first = false;
          if (j + 2 < part.size() && part[j + 1] == '-' && part[j + 2] != ']') {
            char hi = part[j + 2];
            if (hi < lo) return std::nullopt;
            token.ranges.emplace_back(lo, hi);
            j += 3;
          } else {
            token.ranges.emplace_back(lo, lo);
            ++j;
          }
        }
        if (!closed) return std::nullopt;
        i = j;
      } else {
        token.literal = c;
      }
      component.tokens.push_back(std::move(token));
    }
    glob.components_.push_back(std::move(component));
  }
  return glob;
}

bool Glob::token_matches(const Token& token, char c) {
  switch (token.kind) {
    case Kind::Literal:
      return token.literal == c;
    case Kind::AnyChar:
      return true;
    case Kind::Set: {
      bool inside = false;
      for (auto [lo, hi] : token.ranges) {
        if (c >= lo && c <= hi) {
          inside = true;
          break;
        }
      }
      return inside != token.negated;
    }
    case Kind::AnyRun:
      break;
  }
  return false;
}

bool Glob::match_component(const std::vector<Token>& tokens, std::string_view text) {
  // Greedy matching with one backtrack point: the last "*" seen.
  std::size_t t = 0, s = 0;
  std::size_t star_token = std::string_view::npos, star_text = 0;
  while (s < text.size()) {
    if (t < tokens.size() && tokens[t].kind == Kind::AnyRun) {
      star_token = t++;
      star_text = s;
    } else if (t < tokens.size() && token_matches(tokens[t], text[s])) {
      ++t;
      ++s;
    } else if (star_token != std::string_view::npos) {
      t = star_token + 1;
      s = ++star_text;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == Kind::AnyRun) ++t;
  return t == tokens.size();
}

bool Glob::matches(std::string_view text) const {
  if (mode_ == GlobMode::Text) return match_component(components_.front().tokens, text);

  std::vector<std::string_view> parts = split_components(text);
  const std::size_t np = components_.size(), nt = parts.size();
  // reach[j]: pattern components [0, i) can match text components [0, j).
  std::vector<char> reach(nt + 1, 0), next(nt + 1, 0);
  reach[0] = 1;
  for (std::size_t i = 0; i < np; ++i) {
    const Component& component = components_[i];
    std::fill(next.begin(), next.end(), 0);
    if (component.recursive) {
      // A trailing "**" needs at least one component; an inner one may match none.
      bool trailing = i + 1 == np;
      bool seen = false;
      for (std::size_t j = 0; j <= nt; ++j) {
        if (seen) next[j] = 1;
        if (reach[j]) {
          seen = true;
          if (!trailing) next[j] = 1;
        }
      }
    } else {
      for (std::size_t j = 0; j < nt; ++j) {
        if (reach[j] && match_component(component.tokens, parts[j])) next[j + 1] = 1;
      }
    }
    reach.swap(next);
  }
  return reach[nt] != 0;
}

std::string glob_escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quorvane
