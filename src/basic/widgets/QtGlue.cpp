/*
 * Converts the program's Windows-1252 strings to and from Qt's UTF-16 text via the Cp1252
 * conversions, and its 0x00BBGGRR colour values to and from QColor.
 */
#include "basic/widgets/QtGlue.h"

#include "basic/Cp1252.h"

QString ToQString(const std::string& text) {
  const std::u16string u = Cp1252ToUtf16(text);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string FromQString(const QString& text) {
  return Utf16ToCp1252(
      std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

bool Cp1252CanHold(const QString& text) {
  // Walks whole code points, so a surrogate pair counts as one character; a negative mapping means
  // Windows-1252 lacks it.
  for (const char32_t c : text.toUcs4())
    if (UnicodeToCp1252(c) < 0) return false;
  return true;
}

QColor ColorFromBgr(std::uint32_t bgr) {
  // Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33; the high byte is ignored.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

std::uint32_t BgrFromColor(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) | (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}
