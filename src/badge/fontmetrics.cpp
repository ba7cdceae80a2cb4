/*
 * Reads a TrueType font's bytes into glyph ranges, advances and outline boxes, and measures text
 * from them. The constructor parses the tables, then fills direct lookup tables for the low code
 * points from the finished ranges; after that the methods only read. Parsing order matters: the
 * advances come first, because their count is the number of glyphs that the outline boxes and the
 * character map are checked against. Widths are summed as whole font units and scaled to points
 * once, at the end.
 */
#include "badge/fontmetrics.h"

#include <algorithm>

namespace lumbra::badge {

namespace {

// Bounds-checked big-endian reads: out of range reads fail instead of touching memory.
class Reader {
public:
    // Keeps only a pointer into the array, so the bytes must outlive the reader.
    explicit Reader(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData())), m_size(quint64(data.size()))
    {
    }

    // Written as a subtraction because offset + length could wrap around; the first test makes
    // sure that m_size - offset cannot.
    bool has(quint64 offset, quint64 length) const { return offset <= m_size && length <= m_size - offset; }
    // On failure value is left untouched, so callers that ignore the result rely on their own
    // initial value.
    bool u16(quint64 offset, quint32 &value) const
    {
        if (!has(offset, 2))
            return false;
        value = (quint32(m_data[offset]) << 8) | m_data[offset + 1];
        return true;
    }
    bool u32(quint64 offset, quint32 &value) const
    {
        if (!has(offset, 4))
            return false;
        value = (quint32(m_data[offset]) << 24) | (quint32(m_data[offset + 1]) << 16)
            | (quint32(m_data[offset + 2]) << 8) | m_data[offset + 3];
        return true;
    }

private:
    const uchar *m_data;
    quint64 m_size;
};

struct Table {
    quint32 offset = 0;
    quint32 length = 0;
    bool found = false;
};

Table findTable(const Reader &reader, const char tag[5])
{
    quint32 numTables = 0;
    if (!reader.u16(4, numTables))
        return {};
    // The four tag characters are packed in file order, so "head" becomes 0x68656164 and compares
    // as one number.
    const quint32 wanted = (quint32(uchar(tag[0])) << 24) | (quint32(uchar(tag[1])) << 16)
        | (quint32(uchar(tag[2])) << 8) | uchar(tag[3]);
    for (quint32 i = 0; i < numTables; ++i) {
        // The table records follow a 12-byte header and take 16 bytes each, with the tag at 0, the
        // offset at 8 and the length at 12. Record 2 starts at byte 44.
        const quint64 record = 12 + quint64(i) * 16;
        quint32 recordTag = 0, offset = 0, length = 0;
        if (!reader.u32(record, recordTag) || !reader.u32(record + 8, offset) || !reader.u32(record + 12, length))
            return {};
        if (recordTag == wanted) {
            // A table that runs past the end of the data counts as missing. Later code can
            // therefore check against the table's length alone and still stay inside the data.
            if (!reader.has(offset, length))
                return {};
            return { offset, length, true };
        }
    }
    return {};
}

// Neither a combining mark (placed by the font's positioning rules) nor a character that orders
// text right to left.
bool standsAlone(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    // Embedding, override and isolate controls are refused too, even the left-to-right ones, since
    // they affect the order of the text around them.
    switch (QChar::direction(codePoint)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return false;
    default:
        return true;
    }
}

} // namespace

std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> result;
    result.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The pair 0xD83D 0xDE00 becomes the single code point 0x1F600. The index test keeps a
        // high surrogate at the very end from reading past the text.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.push_back(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            result.push_back(c.unicode());
        }
    }
    return result;
}

FontMetrics::FontMetrics(const QByteArray &fontData)
{
    m_valid = parse(fontData);
    // Parsing can fail after some members are filled, so all of them are reset. The 1000 units
    // keep the divisor in the width methods away from zero.
    if (!m_valid) {
        m_unitsPerEm = 1000;
        m_advances.clear();
        m_ranges.clear();
        m_bounds.clear();
    }
    // Must come after parsing and the reset, because searchGlyph reads the ranges and advances. It
    // is done for an invalid font as well, since plainWidth indexes m_directPlain without checking
    // its size.
    m_direct.resize(DIRECT_CODE_POINTS);
    m_directPlain.resize(DIRECT_CODE_POINTS);
    for (char32_t codePoint = 0; codePoint < DIRECT_CODE_POINTS; ++codePoint) {
        m_direct[codePoint] = searchGlyph(codePoint);
        m_directPlain[codePoint] = m_direct[codePoint] != 0 && standsAlone(codePoint);
    }
}

bool FontMetrics::parse(const QByteArray &data)
{
    const Reader reader(data);
    const Table head = findTable(reader, "head");
    const Table hhea = findTable(reader, "hhea");
    const Table maxp = findTable(reader, "maxp");
    const Table hmtx = findTable(reader, "hmtx");
    const Table cmap = findTable(reader, "cmap");
    // These five tables are required; loca and glyf are looked up later and may be absent.
    if (!head.found || !hhea.found || !maxp.found || !hmtx.found || !cmap.found)
        return false;

    quint32 unitsPerEm = 0, numberOfHMetrics = 0, numGlyphs = 0;
    // The length test also covers the field at offset 50 that parseOutlineBounds reads. Zero units
    // are refused because widths are divided by them.
    if (head.length < 54 || !reader.u16(head.offset + 18, unitsPerEm) || unitsPerEm == 0)
        return false;
    // At least one metric is needed, as the last one is copied to the remaining glyphs.
    if (hhea.length < 36 || !reader.u16(hhea.offset + 34, numberOfHMetrics) || numberOfHMetrics == 0)
        return false;
    if (maxp.length < 6 || !reader.u16(maxp.offset + 4, numGlyphs) || numGlyphs == 0)
        return false;
    // Limits the writes below to m_advances, which has numGlyphs entries.
    numberOfHMetrics = std::min(numberOfHMetrics, numGlyphs);
    // Each metric takes 4 bytes, of which the first 2 are the advance. This test is why the reads
    // in the loop can ignore their result.
    if (quint64(numberOfHMetrics) * 4 > hmtx.length)
        return false;
    m_unitsPerEm = int(unitsPerEm);

    // Glyphs past numberOfHMetrics share the last advance (monospaced tails).
    m_advances.assign(numGlyphs, 0);
    for (quint32 glyph = 0; glyph < numberOfHMetrics; ++glyph) {
        quint32 advance = 0;
        reader.u16(hmtx.offset + quint64(glyph) * 4, advance);
        m_advances[glyph] = quint16(advance);
    }
    // With 3 metrics and 10 glyphs, glyphs 3 to 9 take the advance of glyph 2.
    std::fill(m_advances.begin() + numberOfHMetrics, m_advances.end(), m_advances[numberOfHMetrics - 1]);

    // Prefer a full-repertoire subtable (format 12), else a BMP one (format 4).
    quint32 numSubtables = 0;
    if (!reader.u16(cmap.offset + 2, numSubtables))
        return false;
    quint32 bmpOffset = 0, fullOffset = 0;
    for (quint32 i = 0; i < numSubtables; ++i) {
        const quint64 record = cmap.offset + 4 + quint64(i) * 8;
        quint32 platform = 0, encoding = 0, offset = 0, format = 0;
        if (!reader.u16(record, platform) || !reader.u16(record + 2, encoding) || !reader.u32(record + 4, offset))
            return false;
        // Platform 0 is Unicode; on platform 3, encoding 1 covers the BMP and encoding 10 the full
        // range. Other subtables use different character codes and are skipped.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode || offset >= cmap.length || !reader.u16(quint64(cmap.offset) + offset, format))
            continue;
        // The first subtable of each format wins.
        if (format == 12 && !fullOffset)
            fullOffset = cmap.offset + offset;
        else if (format == 4 && !bmpOffset)
            bmpOffset = cmap.offset + offset;
    }
    // Needs m_advances at its final size and cannot make parsing fail: without outlines the font
    // still measures text.
    parseOutlineBounds(data);
    if (fullOffset && parseFormat12(data, fullOffset))
        return true;
    // parseFormat4 extends the last range in the list, so it has to start from an empty one.
    m_ranges.clear();
    return bmpOffset && parseFormat4(data, bmpOffset);
}

void FontMetrics::parseOutlineBounds(const QByteArray &data)
{
    // Only the header of each glyph is read: its contour count and bounding box.
    const Reader reader(data);
    const Table head = findTable(reader, "head");
    const Table loca = findTable(reader, "loca");
    const Table glyf = findTable(reader, "glyf");
    // Every glyph starts with an inverted box, which glyphBounds reports as no outline; only a
    // header read in full replaces it.
    m_bounds.assign(m_advances.size(), GlyphBounds { 1, 0, 0, 0 });
    quint32 longOffsets = 0;
    if (!loca.found || !glyf.found || !reader.u16(head.offset + 50, longOffsets))
        return;
    const quint64 entry = longOffsets ? 4 : 2;
    // A glyph's data runs from its own loca entry to the next, so two entries must be present.
    // With 2-byte entries and a length of 8, glyphs 0 to 2 can be read.
    for (quint32 glyph = 0; glyph < m_bounds.size() && (quint64(glyph) + 2) * entry <= loca.length; ++glyph) {
        quint32 start = 0, end = 0;
        const quint64 at = loca.offset + quint64(glyph) * entry;
        if (longOffsets) {
            reader.u32(at, start);
            reader.u32(at + 4, end);
        } else {
            reader.u16(at, start);
            reader.u16(at + 2, end);
            // The short form stores offsets divided by two.
            start *= 2;
            end *= 2;
        }
        // Equal offsets mean a glyph without outline, such as a space. The header needs 10 bytes:
        // the contour count and four box values of 2 bytes each.
        if (end <= start || quint64(end) > glyf.length || end - start < 10)
            continue;
        quint32 values[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i)
            ok = ok && reader.u16(quint64(glyf.offset) + start + 2 + 2 * i, values[i]);
        // The values are signed, so 0xFF38 is read as -200, for example for a descender.
        if (ok)
            m_bounds[glyph] = { qint16(values[0]), qint16(values[1]), qint16(values[2]), qint16(values[3]) };
    }
}

std::optional<FontMetrics::GlyphBounds> FontMetrics::glyphBounds(quint16 glyph) const
{
    if (glyph >= m_bounds.size() || m_bounds[glyph].xMin > m_bounds[glyph].xMax)
        return std::nullopt;
    return m_bounds[glyph];
}

bool FontMetrics::parseFormat4(const QByteArray &data, quint32 offset)
{
    const Reader reader(data);
    quint32 segCountX2 = 0;
    // The count is stored doubled, which makes it the byte length of each of the four arrays; an
    // odd value cannot be valid.
    if (!reader.u16(quint64(offset) + 6, segCountX2) || segCountX2 % 2)
        return false;
    const quint32 segCount = segCountX2 / 2;
    const quint64 endCodes = quint64(offset) + 14;
    // The extra 2 bytes skip the padding word between the end and start codes.
    const quint64 startCodes = endCodes + segCountX2 + 2;
    const quint64 idDeltas = startCodes + segCountX2;
    const quint64 idRangeOffsets = idDeltas + segCountX2;
    // Covers all four arrays and the padding, so the reads at the top of the loop cannot fail.
    if (!reader.has(endCodes, quint64(segCountX2) * 4 + 2))
        return false;

    std::vector<std::pair<char32_t, quint16>> mapping;
    for (quint32 seg = 0; seg < segCount; ++seg) {
        quint32 end = 0, start = 0, delta = 0, rangeOffset = 0;
        reader.u16(endCodes + seg * 2, end);
        reader.u16(startCodes + seg * 2, start);
        reader.u16(idDeltas + seg * 2, delta);
        reader.u16(idRangeOffsets + seg * 2, rangeOffset);
        if (start > end)
            continue;
        // 0xFFFF only marks the closing segment and is not mapped.
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint32 glyph = 0;
            if (rangeOffset == 0) {
                // The delta works modulo 65536, which allows negative shifts: 0x41 with delta
                // 0xFFE4 gives glyph 0x25.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The range offset counts from the position of its own entry, hence seg * 2. For
                // segment 1, range offset 4 and the third code point, the address is
                // idRangeOffsets + 10.
                const quint64 address = idRangeOffsets + seg * 2 + rangeOffset + quint64(c - start) * 2;
                if (!reader.u16(address, glyph))
                    continue;
                // Glyph 0 means unmapped and must stay 0, so the delta is not added to it.
                if (glyph)
                    glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph && glyph < m_advances.size())
                mapping.emplace_back(c, quint16(glyph));
        }
    }
    // Equal code points are ordered by glyph number, so the lowest glyph of a duplicate comes
    // first and is the one kept.
    std::sort(mapping.begin(), mapping.end());
    for (const auto &[c, glyph] : mapping) {
        if (!m_ranges.empty() && m_ranges.back().last == c)
            continue; // a code point claimed by an earlier segment keeps its first glyph
        // Consecutive code points with consecutive glyphs share a range: 65, 66 and 67 on glyphs
        // 36, 37 and 38 become one, and 68 on glyph 50 starts the next.
        if (!m_ranges.empty() && m_ranges.back().last + 1 == c
            && m_ranges.back().firstGlyph + (c - m_ranges.back().first) == glyph)
            m_ranges.back().last = c;
        else
            m_ranges.push_back({ c, c, glyph });
    }
    return true;
}

bool FontMetrics::parseFormat12(const QByteArray &data, quint32 offset)
{
    const Reader reader(data);
    quint32 numGroups = 0;
    // Checks the whole group array at once, at 12 bytes a group, so the reads in the loop need no
    // test.
    if (!reader.u32(quint64(offset) + 12, numGroups) || !reader.has(quint64(offset) + 16, quint64(numGroups) * 12))
        return false;
    for (quint32 i = 0; i < numGroups; ++i) {
        const quint64 group = quint64(offset) + 16 + quint64(i) * 12;
        quint32 first = 0, last = 0, glyph = 0;
        reader.u32(group, first);
        reader.u32(group + 4, last);
        reader.u32(group + 8, glyph);
        // A reversed group or one beyond the last Unicode code point is skipped without rejecting
        // the others.
        if (first > last || last > 0x10FFFF)
            continue;
        m_ranges.push_back({ char32_t(first), char32_t(last), glyph });
    }
    std::sort(m_ranges.begin(), m_ranges.end(), [](const Range &a, const Range &b) { return a.first < b.first; });
    // Overlapping groups are malformed; clip each to start after its predecessor.
    std::vector<Range> clipped;
    for (Range range : m_ranges) {
        if (!clipped.empty() && range.first <= clipped.back().last) {
            if (range.last <= clipped.back().last)
                continue;
            // The first glyph moves along with the first code point. After a range 10 to 20, a
            // group 15 to 30 from glyph 100 becomes 21 to 30 from glyph 106.
            range.firstGlyph += clipped.back().last + 1 - range.first;
            range.first = clipped.back().last + 1;
        }
        clipped.push_back(range);
    }
    m_ranges = std::move(clipped);
    return true;
}

quint16 FontMetrics::glyphFor(char32_t codePoint) const
{
    return codePoint < m_direct.size() ? m_direct[codePoint] : searchGlyph(codePoint);
}

quint16 FontMetrics::searchGlyph(char32_t codePoint) const
{
    // Finds the first range that starts after the code point; only the one before it can contain
    // the code point, as ranges are sorted and do not overlap.
    auto it = std::upper_bound(
        m_ranges.begin(), m_ranges.end(), codePoint, [](char32_t c, const Range &range) { return c < range.first; });
    if (it == m_ranges.begin())
        return 0;
    --it;
    if (codePoint > it->last)
        return 0;
    // Summed in 64 bits because a format 12 group may name any 32-bit glyph. A result past the
    // glyph count is treated as unmapped.
    const quint64 glyph = quint64(it->firstGlyph) + (codePoint - it->first);
    return glyph < m_advances.size() ? quint16(glyph) : 0;
}

int FontMetrics::advance(quint16 glyph) const
{
    return glyph < m_advances.size() ? m_advances[glyph] : 0;
}

bool FontMetrics::setsPlainly(char32_t codePoint) const
{
    if (codePoint < m_directPlain.size())
        return m_directPlain[codePoint];
    return searchGlyph(codePoint) != 0 && standsAlone(codePoint);
}

bool FontMetrics::setsPlainly(const QString &text) const
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        char32_t codePoint = c.unicode();
        // The increment consumes the low surrogate, so the loop moves on to the next character. A
        // lone surrogate is checked as its own code point.
        if (c.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(c, text.at(++i));
        if (!setsPlainly(codePoint))
            return false;
    }
    return true;
}

std::optional<double> FontMetrics::plainWidth(const QString &text, double size) const
{
    // textWidth with the check folded in: this runs for every text a layout measures.
    qint64 units = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(c, text.at(++i));
        if (codePoint < DIRECT_CODE_POINTS) {
            // The first code point that is not plain ends the measurement, so no partial width is
            // returned.
            if (!m_directPlain[codePoint])
                return std::nullopt;
            units += advance(m_direct[codePoint]);
            continue;
        }
        const quint16 glyph = searchGlyph(codePoint);
        if (glyph == 0 || !standsAlone(codePoint))
            return std::nullopt;
        units += advance(glyph);
    }
    // With advances 500 and 600, 1000 units per em and size 12, the width is 13.2 points.
    return double(units) * size / m_unitsPerEm;
}

double FontMetrics::textWidth(const QString &text, double size) const
{
    // As codePoints() splits the text, without building the list.
    qint64 units = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(c, text.at(++i));
        // Unlike plainWidth this accepts any text; an unmapped code point adds the advance of
        // glyph 0.
        units += advance(glyphFor(codePoint));
    }
    return double(units) * size / m_unitsPerEm;
}

} // namespace lumbra::badge
