#pragma once
// The one object the page's channel sees: a call in, messages (replies, events, channel data) out.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

#include "shell/wire_bytes.h"

namespace quorvane::shell::qt {

class BridgeObject : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const QByteArray& utf8, const WireRuns& runs)>;
  explicit BridgeObject(Receiver receiver, QObject* parent = nullptr)
      : QObject(parent), receiver_(std::move(receiver)) {}

  // A message's whole text.
  Q_INVOKABLE void call(const QJsonValue& message) { receiver_(message.toString().toUtf8(), {}); }

  // A message whose bytes cross beside its text as Base64 runs, which the text names by their
  // place ({"__bytes__": n}); the page's bridge sends its typed arrays this way. The runs reach
  // the decoder as the channel hands them over: no JSON parser, join or UTF-8 copy reads them.
  Q_INVOKABLE void callWithBytes(const QJsonValue& text, const QJsonValue& runs) {
    std::vector<QString> held;
    // A run that is not a string is no Base64 either: its markers stay objects.
    for (const QJsonValue& run : runs.toArray()) held.push_back(run.isString() ? run.toString() : QStringLiteral("?"));
    WireRuns views;
    views.reserve(held.size());
    for (const QString& run : held) {
      views.emplace_back(reinterpret_cast<const char16_t*>(run.utf16()), std::size_t(run.size()));
    }
    receiver_(text.toString().toUtf8(), views);
  }

 Q_SIGNALS:
  void message(const QString& text);

 private:
  Receiver receiver_;
};

}  // namespace quorvane::shell::qt
