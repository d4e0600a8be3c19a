#pragma once
// The one object the page's channel sees: a call in, messages (replies, events, channel data) out.
#include <QObject>
#include <QString>

#include <functional>

namespace quorvane::shell::qt {

class BridgeObject : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const QString& text)>;
  explicit BridgeObject(Receiver receiver, QObject* parent = nullptr)
      : QObject(parent), receiver_(std::move(receiver)) {}

  Q_INVOKABLE void call(const QString& text) { receiver_(text); }

 Q_SIGNALS:
  void message(const QString& text);

 private:
  Receiver receiver_;
};

}  // namespace quorvane::shell::qt
