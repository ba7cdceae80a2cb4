#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumbra::badge {

// Advance widths and the character map of one TrueType font, read once from its bytes. Immutable
// after construction, so one instance can be shared by every render thread. Malformed or truncated
// bytes give an invalid instance that maps everything to glyph 0 with zero advances.
class FontMetrics {
public:
    FontMetrics() = default;
    explicit FontMetrics(const QByteArray &fontData);

    bool isValid() const { return m_valid; }
    int unitsPerEm() const { return m_unitsPerEm; }
    int glyphCount() const { return int(m_advances.size()); }

    // 0 (.notdef) for a code point the font does not map.
    quint16 glyphFor(char32_t codePoint) const;
    // In font units; 0 for a glyph the font does not have.
    int advance(quint16 glyph) const;
    // Sum of the advances of the text's code points at the size in points, without kerning.
    double textWidth(const QString &text, double size) const;
    // Whether every code point of the text has a glyph here that stands on its own: none is missing,
    // a combining mark, or right-to-left. Such text needs no shaping.
    bool setsPlainly(const QString &text) const;
    bool setsPlainly(char32_t codePoint) const;
    // textWidth for text that this font sets plainly; nothing for other text.
    std::optional<double> plainWidth(const QString &text, double size) const;

    // The outline's bounding box of a glyph in font units; nothing for a glyph without outline
    // (a space) or one the font does not have.
    struct GlyphBounds {
        qint16 xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    };
    std::optional<GlyphBounds> glyphBounds(quint16 glyph) const;

private:
    struct Range {
        char32_t first;
        char32_t last;
        quint32 firstGlyph;
    };

    bool parse(const QByteArray &data);
    bool parseFormat4(const QByteArray &data, quint32 offset);
    bool parseFormat12(const QByteArray &data, quint32 offset);
    void parseOutlineBounds(const QByteArray &data);

    bool m_valid = false;
    int m_unitsPerEm = 1000;
    std::vector<quint16> m_advances;
    // Sorted, non-overlapping; glyph = firstGlyph + (codePoint - first).
    std::vector<Range> m_ranges;
    // Per glyph; an empty box (xMin > xMax) for a glyph without outline.
    std::vector<GlyphBounds> m_bounds;
    // The glyphs of the first code points (up to the general punctuation, the ellipsis among them)
    // looked up directly: nearly every text is made of them, and layouts measure a great many texts.
    static constexpr char32_t DIRECT_CODE_POINTS = 0x2070;
    std::vector<quint16> m_direct;
    std::vector<bool> m_directPlain;
    quint16 searchGlyph(char32_t codePoint) const;
};

// The code points of a text; a surrogate pair is one code point, a lone surrogate stands for itself.
std::vector<char32_t> codePoints(const QString &text);

} // namespace lumbra::badge
