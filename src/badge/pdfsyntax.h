#pragma once

#include "badge/drawingsurface.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace PoDoFo {
class PdfObject;
} // namespace PoDoFo

namespace lumbra::badge {

// Reals in content streams: at most four decimals, no exponent, whatever the C locale says; a space
// follows.
void appendNumber(std::string &out, double value);
void appendColor(std::string &out, Rgb color, const char *op);
// Four upper-case hexadecimal digits.
void appendHex16(std::string &out, quint32 value);
// A PDF string in hexadecimal: the text in UTF-16BE after a byte order mark.
void appendTextString(std::string &out, const QString &text);

void setRawStream(PoDoFo::PdfObject *object, const QByteArray &bytes);

// A ToUnicode CMap from glyph ids to the text each stands for. Glyph 0, and glyphs that stand for
// no text (an invalid code point, an empty text), are left out.
std::string toUnicodeCMap(const std::map<quint16, char32_t> &glyphs);
std::string toUnicodeCMap(const std::map<quint16, QString> &glyphs);

} // namespace lumbra::badge
