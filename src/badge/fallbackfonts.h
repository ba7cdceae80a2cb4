#pragma once

#include "badge/drawingsurface.h"

#include <QByteArray>
#include <QString>

#include <hb.h>

namespace lumbra::badge {

// A font that badge text is set in: Inter (either face, from the application's assets) or a fallback
// for a script Inter lacks, found through fontconfig. Made once per process and never changed, so
// its HarfBuzz objects are shared by every render thread.
struct TextFont {
    TextFont() = default;
    ~TextFont();
    TextFont(const TextFont &) = delete;
    TextFont &operator=(const TextFont &) = delete;

    QString family;
    QByteArray bytes; // the whole file (a collection for some families)
    unsigned faceIndex = 0;
    hb_face_t *face = nullptr;
    hb_font_t *font = nullptr; // at the font's own units per em
    int unitsPerEm = 1000;
    bool inter = false;
    FontFace interFace = FontFace::Regular;
    // A bold face was asked for and the family has none: the glyphs are thickened when drawn.
    bool syntheticBold = false;
    // For the font descriptor, in 1000ths of an em.
    QByteArray postScriptName;
    int bbox[4] = { 0, 0, 0, 0 };
    int ascent = 0;
    int descent = 0;
    int capHeight = 0;
    double italicAngle = 0;

    bool covers(char32_t codePoint) const;
    // Advance of a glyph in font units.
    int advance(quint32 glyph) const;
};

// Inter as a TextFont, made from the font cache on first use. Throws Error as the font cache does.
const TextFont &interTextFont(FontFace face);

// The fallback font for the script in the face, looked up by family name and loaded on first use.
// Nothing when the script has no fallback or its family is not installed; a family that is missing
// is reported once per process with the package to install.
const TextFont *fallbackFont(hb_script_t script, FontFace face);

} // namespace lumbra::badge
