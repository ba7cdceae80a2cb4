#pragma once

#include "badge/drawingsurface.h"
#include "badge/textshaping.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PoDoFo {
class PdfVecObjects;
class PdfObject;
} // namespace PoDoFo

namespace lumbra::badge {

// The Inter glyphs a page uses per face, with the character each stands for: the page's Inter
// fonts get their widths and ToUnicode entries from it. A glyph of a cluster another glyph speaks
// for stands for NO_CHARACTER.
using InterGlyphs = std::map<quint16, char32_t>;
inline constexpr char32_t NO_CHARACTER = 0xFFFFFFFF;

struct FontSubset;

// The glyphs drawn from a fallback font, each with the text it stands for (empty for none).
using ShapedGlyphs = std::map<quint16, QString>;

// Adds the glyphs of from to into; a glyph that stood for no text takes the text from gives it.
void mergeShapedGlyphs(ShapedGlyphs &into, const ShapedGlyphs &from);

// A fallback font as it is embedded, subset to the glyphs drawn: a CID font whose ids are the
// font's own glyph ids, as content streams show them, mapped to the subset's by cidToGidMap.
struct SubsetCidFont {
    QByteArray baseFont; // the subset tag, '+' and the font's PostScript name
    std::shared_ptr<const FontSubset> subset;
    int flags = 0;
    std::string widths; // the /W array
    QByteArray cidToGidMap; // deflated
    QByteArray toUnicode; // the CMap, deflated
};
// The stem width a fallback font's descriptor gives: none of them says its own.
inline constexpr int FALLBACK_STEM_V = 80;

// Throws Error when the font cannot be subset.
SubsetCidFont subsetCidFont(const TextFont &font, const ShapedGlyphs &glyphs);

// Shaped text on one page, and the fallback fonts it draws with. Each text is drawn glyph by glyph
// at its shaped positions; its left-to-right words are marked with their characters as typed and
// its right-to-left glyphs map to theirs, so that copying or extracting it gives the text in its
// logical order.
class PdfShapedText {
public:
    // Appends the drawing of the shaped text to the content stream. interResources name the page's
    // Inter fonts (regular, bold); their glyphs are recorded in interGlyphs.
    void append(std::string &content, const QString &text, const ShapedText &shaped, double size, double x, double y,
        Rgb color, const char *const interResources[2], InterGlyphs interGlyphs[2]);

    bool drewText() const { return m_drewText; }

    // A fallback font drawn with, under its resource name on the page.
    struct UsedFont {
        const TextFont *font;
        std::string resource;
        ShapedGlyphs glyphs;
    };
    const std::vector<UsedFont> &fonts() const { return m_fonts; }

    // Writes each fallback font used, subset to its glyphs, as a CID font into the page's font
    // resources. Throws Error, and PoDoFo's errors.
    void writeFonts(PoDoFo::PdfVecObjects &objects, PoDoFo::PdfObject *fontResources) const;

private:
    UsedFont &used(const TextFont &font);

    std::vector<UsedFont> m_fonts;
    bool m_drewText = false;
};

} // namespace lumbra::badge
