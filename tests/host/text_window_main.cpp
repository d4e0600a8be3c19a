// Another program's text window, as the sharer's own programs are: a Qt text field titled by
// the first argument that prints its whole text as a JSON array of one string on each change,
// so a test can read exactly what typing gave.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QPlainTextEdit field;
  field.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("text window"));
  field.resize(400, 200);
  QObject::connect(&field, &QPlainTextEdit::textChanged, [&field] {
    const QByteArray line = QJsonDocument(QJsonArray{field.toPlainText()}).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  field.show();
  return QApplication::exec();
}
