#include "hexedit/ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "hexedit/clipboard_payload.h"

namespace hexedit::ui {

QString HexTextMimeType() {
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(kHexTextFormat);
}

namespace {

QString MimeOf(const std::string& format) {
  if (format == kHexTextFormat) return HexTextMimeType();
  return QString::fromStdString(format);
}

QByteArray ToByteArray(const std::vector<unsigned char>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
}

}  // namespace

void TQtClipboard::SetItems(TItems items) {
  auto* mime = new QMimeData;
  for (const auto& [format, bytes] : items) {
    if (format == platform::kClipboardText)
      mime->setText(QString::fromLatin1(ToByteArray(bytes)));
    else
      mime->setData(MimeOf(format), ToByteArray(bytes));
  }
  QGuiApplication::clipboard()->setMimeData(mime);  // the clipboard takes ownership
}

std::optional<std::vector<unsigned char>> TQtClipboard::Item(const std::string& format) const {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return std::nullopt;
  QByteArray bytes;
  if (format == platform::kClipboardText) {
    if (!mime->hasText()) return std::nullopt;
    bytes = mime->text().toLatin1();
  } else {
    const QString type = MimeOf(format);
    if (!mime->hasFormat(type)) return std::nullopt;
    bytes = mime->data(type);
  }
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace hexedit::ui
