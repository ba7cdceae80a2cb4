/*
 * Writes shaped text into a page's content stream glyph by glyph and embeds the fallback fonts it
 * used. append notes the text that a glyph stands for, in the caller's maps for Inter and in its
 * own list for other fonts. writeFonts has to come after the last append, since it cuts each
 * listed font down to the glyphs noted by then. The stream keeps the font's original glyph ids,
 * and subsetCidFont supplies the map from these to the subset. Fonts are told apart by address, so
 * a TextFont has to stay in place while it is in the list.
 */
#include "badge/pdfshapedtext.h"

#include "badge/fontsubset.h"
#include "badge/pdfsurface.h"
#include "badge/pdfsyntax.h"

#include <podofo/podofo.h>

#include <cmath>

using namespace PoDoFo;

namespace lumbra::badge {

namespace {

// How far the glyphs of a font without a bold face are stroked around their outline, per point of
// size: about the difference between a regular and a bold stem.
constexpr double SYNTHETIC_BOLD_STROKE = 0.03;

// Reads the whole character at a UTF-16 index, so the pair D83D DE00 gives U+1F600. A surrogate
// without its partner comes back as its own code unit, and an index at or past the end gives
// NO_CHARACTER.
char32_t codePointAt(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return NO_CHARACTER;
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

// The bytes have to be a zlib stream already: they are stored as they come, and the filter key
// tells readers to inflate them.
PdfObject *deflatedStream(PdfVecObjects &objects, const QByteArray &deflated)
{
    PdfObject *object = objects.CreateObject();
    setRawStream(object, deflated);
    object->GetDictionary().AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
    return object;
}

// The six capital letters in front of a subset font's name: the same for the same glyphs of a font.
QByteArray subsetTag(const TextFont &font, const std::vector<quint16> &glyphs)
{
    // Exclusive or and multiplication in 64 bits, where overflow wraps around. The result depends
    // on the order of the values; the glyphs come from a sorted map, so equal sets give equal
    // tags.
    quint64 hash = 1469598103934665603ull;
    const auto mix = [&hash](quint64 value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    for (char c : font.postScriptName)
        mix(uchar(c));
    for (quint16 glyph : glyphs)
        mix(glyph);
    QByteArray tag;
    // The hash is written as digits to base 26, the lowest first: 27 would give B, B and then four
    // times A.
    for (int i = 0; i < 6; ++i) {
        tag += char('A' + hash % 26);
        hash /= 26;
    }
    return tag;
}

} // namespace

// Fonts are found by address, and a new one gets the next name: FB1, FB2 and so on. A new entry
// can move the vector's memory, so the reference holds just until the next call; append is done
// with it within the same glyph.
PdfShapedText::UsedFont &PdfShapedText::used(const TextFont &font)
{
    for (UsedFont &entry : m_fonts)
        if (entry.font == &font)
            return entry;
    // Named apart from the Inter fonts, whatever they are called.
    m_fonts.push_back({ &font, "FB" + std::to_string(m_fonts.size() + 1), {} });
    return m_fonts.back();
}

// A string stays open while the next glyph stands where a reader would put it anyway; otherwise it
// is closed and the position set anew. String, mark and text object are nested and have to be
// closed from the inside out, which endString and endMark see to.
void PdfShapedText::append(std::string &out, const QString &text, const ShapedText &shaped, double size, double x,
    double y, Rgb color, const char *const interResources[2], InterGlyphs interGlyphs[2])
{
    m_drewText = true;
    // q and the closing Q keep the colour, line width and rendering mode set here away from what
    // is drawn afterwards; the rendering mode would outlast ET.
    out += "q\nBT\n";
    appendColor(out, color, "rg");

    const TextFont *current = nullptr;
    bool thickened = false;
    bool inString = false;
    // Where the text position stands after the last glyph shown: the glyph's own advance on.
    double textX = 0, textY = 0;
    // pen moves by the shaped advances and textX by the font's own, which readers apply. Where
    // shaping changes a distance, the two part and a new position is written.
    double pen = x;
    const auto endString = [&] {
        if (inString)
            out += "> Tj\n";
        inString = false;
    };
    bool marked = false;
    // The open string has to be shown before EMC, or its glyphs would fall outside the mark.
    const auto endMark = [&] {
        if (!marked)
            return;
        endString();
        out += "EMC\n";
        marked = false;
    };
    for (const ShapedRun &run : shaped.runs) {
        for (size_t i = run.firstGlyph; i < run.endGlyph; ++i) {
            const ShapedGlyph &glyph = shaped.glyphs[i];
            const TextFont &font = *glyph.font;
            // Each word of a left-to-right run is marked with its characters as typed, which readers
            // take in place of the glyphs (a Devanagari vowel sign drawn before its consonant is typed
            // after it). Spaces stay outside, where readers see them as the gaps they are.
            // Right-to-left glyphs stand in visual order, each for its own characters: readers put
            // those back in logical order themselves, and would turn marked text around.
            const bool space = text.at(glyph.clusterStart).isSpace();
            if (space || run.rightToLeft) {
                endMark();
            } else if (!marked) {
                // Looks ahead to the last glyph before a space or the end of the run. The word's
                // text runs from the start of this glyph's cluster to the end of that one's, as
                // the clusters of a left-to-right run follow the order of the text.
                size_t last = i;
                while (last + 1 < run.endGlyph && !text.at(shaped.glyphs[last + 1].clusterStart).isSpace())
                    ++last;
                endString();
                out += "/Span <</ActualText ";
                appendTextString(
                    out, text.mid(glyph.clusterStart, shaped.glyphs[last].clusterEnd - glyph.clusterStart));
                out += ">> BDC\n";
                marked = true;
            }
            const char *resource = nullptr;
            if (font.inter) {
                const int face = font.interFace == FontFace::Bold ? 1 : 0;
                resource = interResources[face];
                // An Inter glyph can stand for a single character here, so the head of a cluster
                // takes the cluster's first one and the other glyphs take none.
                const char32_t stands = glyph.clusterHead ? codePointAt(text, glyph.clusterStart) : NO_CHARACTER;
                // emplace leaves an existing entry alone, so the first character noted for a glyph
                // stays. Just the placeholder of a glyph met earlier without a character gives
                // way.
                auto [it, added] = interGlyphs[face].emplace(glyph.glyph, stands);
                if (!added && it->second == NO_CHARACTER)
                    it->second = stands;
            } else {
                UsedFont &entry = used(font);
                resource = entry.resource.c_str();
                // The head takes the text of the whole cluster, so one glyph for the ligature of f
                // and i stands for both letters when the text is copied.
                const QString stands = glyph.clusterHead
                    ? text.mid(glyph.clusterStart, glyph.clusterEnd - glyph.clusterStart)
                    : QString();
                auto [it, added] = entry.glyphs.emplace(glyph.glyph, stands);
                if (!added && it->second.isEmpty())
                    it->second = stands;
            }

            // Offsets and advances are fractions of the size: an offset of 0.1 at 12 pt moves the
            // glyph by 1.2 pt. It leaves the pen alone, so the next glyph is not shifted with it.
            const double glyphX = pen + glyph.xOffset * size;
            const double glyphY = y + glyph.yOffset * size;
            // The tolerance keeps rounding in the sums from splitting a string. The first glyph
            // gets a position in any case, as no font is current yet.
            if (&font != current || std::abs(glyphX - textX) > 1e-4 || std::abs(glyphY - textY) > 1e-4)
                endString();
            if (&font != current) {
                out += '/';
                out += resource;
                out += ' ';
                appendNumber(out, size);
                out += "Tf\n";
                // The mode is written just when it changes. Mode 2 fills and strokes the outline,
                // so the stroke colour has to match the fill; at 12 pt the stroke is 0.36 pt wide.
                if (font.syntheticBold != thickened) {
                    thickened = font.syntheticBold;
                    if (thickened) {
                        appendColor(out, color, "RG");
                        appendNumber(out, size * SYNTHETIC_BOLD_STROKE);
                        out += "w 2 Tr\n";
                    } else {
                        out += "0 Tr\n";
                    }
                }
                current = &font;
            }
            if (!inString) {
                // The text matrix is absolute, so the position does not build on what was shown
                // before.
                out += "1 0 0 1 ";
                appendNumber(out, glyphX);
                appendNumber(out, glyphY);
                out += "Tm\n<";
                inString = true;
            }
            appendHex16(out, glyph.glyph);
            // An advance of 600 in an em of 1000 moves a reader on by 6 pt at size 10. If shaping
            // asked for 5.5 pt, the next glyph is 0.5 pt off this place and starts a new string.
            textX = glyphX + double(font.advance(glyph.glyph)) / font.unitsPerEm * size;
            textY = glyphY;
            pen += glyph.advance * size;
        }
        // A mark ends with its run, since the next one may go the other way; a word that spans two
        // runs is marked in two parts.
        endMark();
    }
    endString();
    out += "ET\nQ\n";
}

// Where both maps give a glyph some text, the one in into stays.
void mergeShapedGlyphs(ShapedGlyphs &into, const ShapedGlyphs &from)
{
    for (const auto &[glyph, text] : from) {
        auto [it, added] = into.emplace(glyph, text);
        if (!added && it->second.isEmpty())
            it->second = text;
    }
}

SubsetCidFont subsetCidFont(const TextFont &font, const ShapedGlyphs &shapedGlyphs)
{
    // The map hands the ids out in ascending order, on which the tag, the grouping of the widths
    // and the use of back() as the largest id depend.
    std::vector<quint16> glyphs;
    for (const auto &[glyph, text] : shapedGlyphs)
        glyphs.push_back(glyph);
    SubsetCidFont cid;
    cid.subset = subsetFont(font, glyphs);
    cid.baseFont = subsetTag(font, glyphs) + '+' + font.postScriptName;
    // Symbolic: the glyphs lie outside the standard Latin set.
    cid.flags = 4 | (font.italicAngle != 0 ? 64 : 0);

    // The content stream shows the font's own glyph ids; widths and ToUnicode go by them, and
    // the map leads each to its place in the subset.
    std::string widths = "[";
    // Neighbouring ids share a group: 5, 6 and 9 give the form [5 [a b ] 9 [c ] ]. Widths are in
    // thousandths of the em, so 1229 units of 2048 become about 600.1. next is wider than a glyph
    // id, so it goes on to 65536 after the last id and does not wrap to 0.
    for (auto it = glyphs.begin(); it != glyphs.end();) {
        widths += std::to_string(*it);
        widths += " [";
        quint32 next = *it;
        while (it != glyphs.end() && *it == next) {
            appendNumber(widths, font.advance(*it) * 1000.0 / font.unitsPerEm);
            ++it;
            ++next;
        }
        widths += "] ";
    }
    widths += ']';
    cid.widths = std::move(widths);
    // Two bytes, the high one first, for each id from 0 to the largest drawn: with 300 as the
    // largest that makes 602 bytes. Ids that are not mapped stay at 0, the glyph for missing
    // characters.
    QByteArray toSubset(2 * (qsizetype(glyphs.empty() ? 0 : glyphs.back()) + 1), '\0');
    for (const auto &[glyph, mapped] : cid.subset->newGlyph) {
        toSubset[2 * glyph] = char(mapped >> 8);
        toSubset[2 * glyph + 1] = char(mapped & 0xFF);
    }
    cid.cidToGidMap = deflateBytes(toSubset);
    const std::string cmap = toUnicodeCMap(shapedGlyphs);
    // fromRawData does not copy, so cmap has to live until the compression is done.
    cid.toUnicode = deflateBytes(QByteArray::fromRawData(cmap.data(), qsizetype(cmap.size())));
    return cid;
}

// The objects are made from the leaves up, font file, descriptor, CID font and Type0 font, because
// each refers to the one before. With no fallback font drawn, nothing is written.
void PdfShapedText::writeFonts(PdfVecObjects &objects, PdfObject *fontResources) const
{
    for (const UsedFont &entry : m_fonts) {
        const TextFont &font = *entry.font;
        const SubsetCidFont cid = subsetCidFont(font, entry.glyphs);
        const PdfName baseFont(cid.baseFont.constData());

        PdfObject *file = objects.CreateObject();
        setRawStream(file, cid.subset->deflated);
        file->GetDictionary().AddKey(PdfName::KeyFilter, PdfName("FlateDecode"));
        // Length1 is the length of the font file before compression.
        file->GetDictionary().AddKey(PdfName("Length1"), PdfVariant(pdf_int64(cid.subset->length)));

        PdfObject *descriptor = objects.CreateObject("FontDescriptor");
        PdfDictionary &descriptorDictionary = descriptor->GetDictionary();
        descriptorDictionary.AddKey(PdfName("FontName"), baseFont);
        descriptorDictionary.AddKey(PdfName("Flags"), PdfVariant(pdf_int64(cid.flags)));
        PdfArray bbox;
        for (int value : font.bbox)
            bbox.push_back(PdfVariant(pdf_int64(value)));
        descriptorDictionary.AddKey(PdfName("FontBBox"), bbox);
        descriptorDictionary.AddKey(PdfName("ItalicAngle"), PdfVariant(font.italicAngle));
        descriptorDictionary.AddKey(PdfName("Ascent"), PdfVariant(pdf_int64(font.ascent)));
        descriptorDictionary.AddKey(PdfName("Descent"), PdfVariant(pdf_int64(font.descent)));
        descriptorDictionary.AddKey(PdfName("CapHeight"), PdfVariant(pdf_int64(font.capHeight)));
        descriptorDictionary.AddKey(PdfName("StemV"), PdfVariant(pdf_int64(FALLBACK_STEM_V)));
        descriptorDictionary.AddKey(PdfName("FontFile2"), file->Reference());

        PdfObject *cidFont = objects.CreateObject("Font");
        PdfDictionary &cidDictionary = cidFont->GetDictionary();
        cidDictionary.AddKey(PdfName::KeySubtype, PdfName("CIDFontType2"));
        cidDictionary.AddKey(PdfName("BaseFont"), baseFont);
        PdfDictionary systemInfo;
        systemInfo.AddKey(PdfName("Registry"), PdfString("Adobe"));
        systemInfo.AddKey(PdfName("Ordering"), PdfString("Identity"));
        systemInfo.AddKey(PdfName("Supplement"), PdfVariant(pdf_int64(0)));
        cidDictionary.AddKey(PdfName("CIDSystemInfo"), systemInfo);
        cidDictionary.AddKey(PdfName("FontDescriptor"), descriptor->Reference());
        // A map in a stream and not the name Identity, because the subset numbers its glyphs
        // differently from the content stream.
        cidDictionary.AddKey(PdfName("CIDToGIDMap"), deflatedStream(objects, cid.cidToGidMap)->Reference());
        // The array goes in as finished text, so PoDoFo does not format its numbers one by one.
        cidDictionary.AddKey(PdfName("W"), PdfVariant(PdfData(cid.widths.c_str(), cid.widths.size())));

        PdfObject *toUnicode = deflatedStream(objects, cid.toUnicode);

        PdfObject *type0 = objects.CreateObject("Font");
        PdfDictionary &fontDictionary = type0->GetDictionary();
        fontDictionary.AddKey(PdfName::KeySubtype, PdfName("Type0"));
        fontDictionary.AddKey(PdfName("BaseFont"), baseFont);
        // Identity-H reads two bytes as one CID, which matches the 16-bit hex codes that append
        // writes.
        fontDictionary.AddKey(PdfName("Encoding"), PdfName("Identity-H"));
        PdfArray descendants;
        descendants.push_back(cidFont->Reference());
        fontDictionary.AddKey(PdfName("DescendantFonts"), descendants);
        fontDictionary.AddKey(PdfName("ToUnicode"), toUnicode->Reference());

        // The name has to be the one append wrote in front of Tf, or the content stream would
        // refer to a font the page does not have.
        fontResources->GetDictionary().AddKey(PdfName(entry.resource), type0->Reference());
    }
}

} // namespace lumbra::badge
