/*
 * Builds the small pieces of PDF syntax that content streams, text strings and fonts are made of.
 * The append functions add to the end of a caller's string, so calls in sequence spell out
 * operands and then their operator. Both public toUnicodeCMap overloads filter their glyph map
 * into one list of glyph and text pairs, which a shared writer turns into the CMap that lets
 * readers copy and search text.
 */
#include "badge/pdfsyntax.h"

#include <podofo/podofo.h>

#include <charconv>
#include <cmath>
#include <vector>

using namespace PoDoFo;

namespace lumbra::badge {

void appendNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[48];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (error != std::errc()) {
        out += '0';
        return;
    }
    // The point stops this loop, so zeros of the whole part survive: 100 is "100.0000", then
    // "100.", then "100".
    char *last = end;
    while (last > buffer && last[-1] == '0')
        --last;
    if (last > buffer && last[-1] == '.')
        --last;
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0", which becomes
    // plain 0.
    if (last == buffer || (last - buffer == 2 && buffer[0] == '-' && buffer[1] == '0'))
        out += '0';
    else
        out.append(buffer, last);
    out += ' ';
}

void appendColor(std::string &out, Rgb color, const char *op)
{
    appendNumber(out, color.r);
    appendNumber(out, color.g);
    appendNumber(out, color.b);
    out += op;
    out += '\n';
}

void appendHex16(std::string &out, quint32 value)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
}

void appendTextString(std::string &out, const QString &text)
{
    // FEFF marks the string as big-endian UTF-16; hex form needs no escaping of brackets or
    // backslashes.
    out += "<FEFF";
    for (QChar c : text)
        appendHex16(out, c.unicode());
    out += '>';
}

// The bytes are stored without encoding, so they must already match the object's /Filter.
void setRawStream(PdfObject *object, const QByteArray &bytes)
{
    PdfMemoryInputStream input(bytes.constData(), bytes.size());
    object->GetStream()->SetRawData(&input, bytes.size());
}

namespace {

std::string toUnicodeCMap(const std::vector<std::pair<quint16, QString>> &mapped)
{
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries: 250 glyphs give blocks of 100, 100 and 50.
    for (size_t start = 0; start < mapped.size(); start += 100) {
        const size_t end = std::min(mapped.size(), start + 100);
        map += std::to_string(end - start) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            map += '<';
            appendHex16(map, mapped[i].first);
            map += "> <";
            for (QChar c : mapped[i].second)
                appendHex16(map, c.unicode());
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return map;
}

} // namespace

std::string toUnicodeCMap(const std::map<quint16, char32_t> &glyphs)
{
    std::vector<std::pair<quint16, QString>> mapped;
    // Glyph 0 is the missing-glyph shape, and surrogates are not characters on their own. U+1F600
    // becomes the pair D83D DE00.
    for (const auto &[glyph, codePoint] : glyphs)
        if (glyph != 0 && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF))
            mapped.emplace_back(glyph, QString::fromUcs4(&codePoint, 1));
    return toUnicodeCMap(mapped);
}

std::string toUnicodeCMap(const std::map<quint16, QString> &glyphs)
{
    std::vector<std::pair<quint16, QString>> mapped;
    for (const auto &[glyph, text] : glyphs)
        if (glyph != 0 && !text.isEmpty())
            mapped.emplace_back(glyph, text);
    return toUnicodeCMap(mapped);
}

} // namespace lumbra::badge
