/*
 * Checks place_policy by comparing whole output pages, so a shifted insertion or a change
 * elsewhere in the page fails as well.
 */
#include "shell/html_policy.h"

#include <gtest/gtest.h>

namespace quorvane::shell {
namespace {

TEST(PlacePolicy, IsTheFirstElementOfTheHead) {
  // The rows reach each insertion branch: a plain head, an upper-case head with an attribute, a
  // header that must not pass for a head, and a page without an html tag.
  struct Row {
    std::string html, expected;
  } rows[] = {
      {"<!doctype html><html lang=\"ru\"><head><meta charset=\"UTF-8\"></head></html>",
       "<!doctype html><html lang=\"ru\"><head><meta http-equiv=\"Content-Security-Policy\" "
       "content=\"a 'self';\"><meta charset=\"UTF-8\"></head></html>"},
      {"<HTML><HEAD lang=x><title>t</title>",
       "<HTML><HEAD lang=x><meta http-equiv=\"Content-Security-Policy\" content=\"a 'self';\"><title>t</title>"},
      {"<html><header></header></html>",
       "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"a "
       "'self';\"></head><header></header></html>"},
      {"<p>x</p>", "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a 'self';\"></head><p>x</p>"},
  };
  for (const auto& row : rows) EXPECT_EQ(place_policy(row.html, "a 'self';"), row.expected);
}

TEST(PlacePolicy, EscapesTheAttribute) {
  // A raw quote here would end the content attribute, and the rest would become markup.
  EXPECT_EQ(place_policy("<head>", "x\"><script>"),
            "<head><meta http-equiv=\"Content-Security-Policy\" content=\"x&quot;&gt;&lt;script&gt;\">");
}

}  // namespace
}  // namespace quorvane::shell
