#pragma once

#include "badge/drawingsurface.h"
#include "badge/fallbackfonts.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace lumbra::badge {

// Text that Inter sets glyph by glyph is measured and drawn as it always was. Everything else
// (a script Inter lacks, combining marks, right-to-left letters) is split into runs by script and
// direction, each run set in the first font that covers it and shaped with HarfBuzz.

// Whether the text needs more than Inter's glyphs at their advances.
bool needsShaping(const QString &text, FontFace face);

// One glyph of shaped text, in visual order; lengths in ems (multiply by the size for points).
struct ShapedGlyph {
    const TextFont *font = nullptr;
    quint16 glyph = 0;
    double advance = 0;
    double xOffset = 0, yOffset = 0;
    // The characters (UTF-16 range of the text) the glyph belongs to. The first glyph of each
    // cluster in logical order carries its text for extraction.
    qsizetype clusterStart = 0, clusterEnd = 0;
    bool clusterHead = false;
    // Outline box relative to the glyph's origin; none for a glyph without outline.
    bool inked = false;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// The glyphs of one direction run: its characters (a UTF-16 range of the text) and its glyphs.
struct ShapedRun {
    qsizetype start = 0, end = 0;
    bool rightToLeft = false;
    size_t firstGlyph = 0, endGlyph = 0;
};

struct ShapedText {
    std::vector<ShapedGlyph> glyphs;
    std::vector<ShapedRun> runs; // in visual order
    double width = 0; // ems
};

// Shaped once per thread and text, then remembered: layouts measure the same texts many times.
std::shared_ptr<const ShapedText> shapeText(const QString &text, FontFace face);

// Sum of the advances at the size: Inter's own without kerning where it covers the text, the shaped
// runs' otherwise.
double measureText(const QString &text, FontFace face, double size);

struct InkBox {
    double left, bottom, right, top;
};
// The outline box of every glyph of the text drawn at the size with its baseline starting at x, y.
std::vector<InkBox> textInk(const QString &text, FontFace face, double size, double x, double y);

} // namespace lumbra::badge
