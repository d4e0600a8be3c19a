#pragma once
// Input injection through the XTest extension on the X display named by $DISPLAY.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/input_injector.h"

struct _XDisplay;

namespace quorvane::platform {

// Opens its display connection on the first create() and keeps it. A character that no layout
// holds is typed on a spare key code, which keeps it until the code is needed again or the
// factory goes; the characters waiting after it (their turns taken) that need one get theirs in
// the same change of the keyboard map. The codes in use are kept in a record, the file
// `record_stem` followed by "-" and the display's name, so that the first create() of a later
// run gives back those that a run which ended abruptly left, as long as they still hold what it
// gave them (at open(), or the first create()); no record with an empty stem. Used by one caller
// at a time.
class XTestInjectorFactory : public InputInjectorFactory {
 public:
  explicit XTestInjectorFactory(std::filesystem::path record_stem = {}) : record_stem_(std::move(record_stem)) {}
  ~XTestInjectorFactory() override;
  XTestInjectorFactory(const XTestInjectorFactory&) = delete;
  XTestInjectorFactory& operator=(const XTestInjectorFactory&) = delete;

  Result<std::unique_ptr<InputInjector>> create() override;

  // Opens the display connection and gives back the spare codes the record names; create()
  // does it on first use. The backend's error text when the display cannot be used.
  Status open();

  // A spare key code given a symbol, and when it was last clicked.
  struct SpareKey {
    unsigned char code = 0;
    unsigned long symbol = 0;
    std::chrono::steady_clock::time_point clicked;
  };

 private:
  // Sleeps until `when`, or until the factory closes: false then.
  bool wait_until(std::chrono::steady_clock::time_point when);

  std::filesystem::path record_stem_;
  std::filesystem::path record_;  // the display's record, known once the display is open
  std::mutex closing_mutex_;
  std::condition_variable closing_changed_;
  bool closing_ = false;
  _XDisplay* display_ = nullptr;
  unsigned keyboard_ = 0;         // the device whose map XTest's key events are read in
  std::vector<SpareKey> spares_;  // the one clicked longest ago first
};

}  // namespace quorvane::platform
