// Windows-1252 through Qt's code-page converters.
#include "cp1252_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace k72::printterminal {
namespace {

constexpr const char *kCodePage = "windows-1252";

// The byte of one character (a code point's UTF-16 units), or false when the code page has none.
bool EncodeOne(QStringView character, char &byte) {
  QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
  if (!encoder.isValid()) {  // a Qt without the code page: its Latin-1 part
    if (character.size() != 1 || character[0].unicode() > 0xFF) return false;
    byte = char(character[0].unicode());
    return true;
  }
  const QByteArray out = encoder.encode(character);
  if (encoder.hasError() || out.size() != 1) return false;
  byte = out[0];
  return true;
}

}  // namespace

QString ScreenText(const std::string &bytes) {
  QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

bool TerminalBytes(const QString &text, std::string &bytes, QString &refused) {
  std::string out;
  out.reserve(size_t(text.size()));
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype length =
        text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
    const QStringView character = QStringView(text).mid(at, length);
    char byte = 0;
    if (!EncodeOne(character, byte)) {
      refused = character.toString();
      return false;
    }
    out += byte;
    at += length;
  }
  bytes = std::move(out);
  return true;
}

}  // namespace k72::printterminal
