#pragma once
// The one object the page's channel sees: a call in, messages (replies, events, channel data) out.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace quorvane::shell::qt {

class BridgeObject : public QObject {
  Q_OBJECT
 public:
  using Receiver = std::function<void(const QByteArray& utf8)>;
  explicit BridgeObject(Receiver receiver, QObject* parent = nullptr)
      : QObject(parent), receiver_(std::move(receiver)) {}

  // A message's text, whole or as a list of pieces to join (the page's bridge sends pieces).
  Q_INVOKABLE void call(const QJsonValue& message) {
    if (message.isString()) {
      receiver_(message.toString().toUtf8());
      return;
    }
    QByteArray text;
    for (const QJsonValue& piece : message.toArray()) text += piece.toString().toUtf8();
    receiver_(text);
  }

 Q_SIGNALS:
  void message(const QString& text);

 private:
  Receiver receiver_;
};

}  // namespace quorvane::shell::qt
