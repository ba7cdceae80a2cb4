#pragma once

#include "badge/fallbackfonts.h"

#include <QByteArray>

#include <map>
#include <memory>
#include <vector>

namespace lumbra::badge {

// A font cut down to the glyphs one document uses, ready to be embedded: without layout tables or
// hinting, its glyphs renumbered from 1 (.notdef stays 0).
struct FontSubset {
    QByteArray deflated; // the TrueType file, deflated for a FontFile2 stream
    qint64 length = 0; // of the file before deflating
    std::map<quint16, quint16> newGlyph; // from the font's glyph id to the subset's
};

// Subset with HarfBuzz; the same font and glyphs give the same subset, remembered for the previews
// and reprints that ask again. Throws Error when HarfBuzz cannot subset the font.
std::shared_ptr<const FontSubset> subsetFont(const TextFont &font, const std::vector<quint16> &glyphs);

} // namespace lumbra::badge
