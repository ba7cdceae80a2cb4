/*
 * Measures text and turns it into positioned glyphs, with a quick path for text that Inter sets
 * plainly and HarfBuzz for the rest. For shaping, analyse gives each character a script and a
 * font, directionRuns puts the stretches of one direction in visual order, and shapeItem shapes
 * each piece of one font and script within them. shapeText keeps the results per thread; they are
 * in ems, so one entry serves every size, and measureText and textInk scale it.
 */
#include "badge/textshaping.h"

#include "badge/fonts.h"

#include <QHash>

#include <unicode/ubidi.h>

#include <algorithm>

namespace lumbra::badge {

namespace {

// One code point of the text with the script and font it is set in.
struct TextChar {
    char32_t codePoint = 0;
    qsizetype start = 0, end = 0; // UTF-16 range
    // After analyse this is the script the character is shaped in, which for a space or digit is
    // usually that of its neighbours and not its own.
    hb_script_t script = HB_SCRIPT_COMMON;
    const TextFont *font = nullptr;
};

bool isCommon(hb_script_t script)
{
    return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN;
}

// Marks, joiners and variation selectors belong to the character before them and take its font.
bool clingsToPrevious(char32_t codePoint)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), codePoint)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        // The two joiners are format characters and not marks, so the categories above do not
        // catch them.
        return codePoint == 0x200C || codePoint == 0x200D || (codePoint >= 0xFE00 && codePoint <= 0xFE0F)
            || (codePoint >= 0xE0100 && codePoint <= 0xE01EF);
    }
}

// Works in three passes: decode the code points, settle the scripts, then choose the fonts. The
// order matters, as the fallback font is looked up by the settled script.
std::vector<TextChar> analyse(const QString &text, FontFace face)
{
    std::vector<TextChar> chars;
    hb_unicode_funcs_t *unicode = hb_unicode_funcs_get_default();
    for (qsizetype i = 0; i < text.size(); ++i) {
        TextChar c;
        c.start = i;
        c.codePoint = text.at(i).unicode();
        // A surrogate pair becomes one entry of two units: a letter followed by U+1F600 gives the
        // ranges 0 to 1 and 1 to 3. An unpaired surrogate stays an entry of its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c.codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        c.end = i + 1;
        c.script = hb_unicode_script(unicode, c.codePoint);
        chars.push_back(c);
    }
    // Spaces, digits, punctuation and marks take the script of the text around them: the one
    // before, else the one after.
    hb_script_t last = HB_SCRIPT_COMMON;
    for (TextChar &c : chars) {
        if (isCommon(c.script))
            c.script = last;
        else
            last = c.script;
    }
    // Only characters before the first real script are still common here, such as the digits in
    // "12 אב", which become Hebrew. Text with no real script at all stays common.
    hb_script_t next = HB_SCRIPT_COMMON;
    for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
        if (isCommon(it->script))
            it->script = next;
        else
            next = it->script;
    }

    const TextFont &inter = interTextFont(face);
    const TextFont *previous = nullptr;
    for (TextChar &c : chars) {
        // Looked up again because c.script may by now hold a neighbour's script.
        const hb_script_t own = hb_unicode_script(unicode, c.codePoint);
        if (previous && clingsToPrevious(c.codePoint)) {
            // Taken even if that font lacks the mark: a change of font would cut the item here,
            // and HarfBuzz could no longer place the mark on its base.
            c.font = previous;
        } else if (isCommon(own) && previous && previous->covers(c.codePoint)) {
            c.font = previous; // a space or a digit stays in the run it is in
        } else if (inter.covers(c.codePoint)) {
            c.font = &inter;
        } else {
            // The settled script comes first, so that a sign among Arabic letters can share their
            // font; if that font lacks it, the font for common characters is tried.
            const TextFont *fallback = fallbackFont(c.script, face);
            if (!fallback || !fallback->covers(c.codePoint))
                fallback = fallbackFont(isCommon(own) ? HB_SCRIPT_COMMON : own, face);
            // Without a font that has it, the character stays in Inter, which draws its empty box.
            c.font = fallback && fallback->covers(c.codePoint) ? fallback : &inter;
        }
        previous = c.font;
    }
    return chars;
}

// One buffer per thread, reused to save allocations and freed when the thread ends. The next call
// empties it, so glyph arrays read from it must be copied out before then.
hb_buffer_t *threadBuffer()
{
    struct Buffer {
        hb_buffer_t *buffer = hb_buffer_create();
        ~Buffer() { hb_buffer_destroy(buffer); }
    };
    thread_local Buffer buffer;
    hb_buffer_clear_contents(buffer.buffer);
    return buffer.buffer;
}

// Inter's runs keep to its plain advances, without kerning or ligatures, as its unshaped text does.
const std::vector<hb_feature_t> &interFeatures()
{
    static const std::vector<hb_feature_t> features = [] {
        std::vector<hb_feature_t> list;
        for (const char *name : { "-kern", "-liga", "-clig", "-calt" }) {
            hb_feature_t feature;
            if (hb_feature_from_string(name, -1, &feature))
                list.push_back(feature);
        }
        return list;
    }();
    return features;
}

// Shapes chars[first, last), which must be non-empty and share one font and script, and appends
// the glyphs to shaped in visual order.
void shapeItem(const QString &text, const std::vector<TextChar> &chars, size_t first, size_t last, bool rightToLeft,
    ShapedText &shaped)
{
    const TextFont &font = *chars[first].font;
    const qsizetype start = chars[first].start;
    const qsizetype end = chars[last - 1].end;
    hb_buffer_t *buffer = threadBuffer();
    // HarfBuzz gets the whole text with the item's range, not just a slice: letters beyond the
    // edges can then influence joining, and cluster values are offsets into the whole text.
    hb_buffer_add_utf16(
        buffer, reinterpret_cast<const uint16_t *>(text.utf16()), int(text.size()), unsigned(start), int(end - start));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, chars[first].script);
    if (font.inter)
        hb_shape(font.font, buffer, interFeatures().data(), unsigned(interFeatures().size()));
    else
        hb_shape(font.font, buffer, nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer, &count);
    // A cluster runs from its start to the next cluster's start in logical order.
    std::vector<qsizetype> starts;
    for (unsigned i = 0; i < count; ++i)
        starts.push_back(qsizetype(infos[i].cluster));
    // Sorted because right-to-left glyphs come with falling clusters, and several glyphs can share
    // one. Clusters 3, 3, 0 in an item from 0 to 5 give the starts 0 and 3, hence the ranges 0 to
    // 3 and 3 to 5.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<bool> headed(starts.size(), false);

    const double em = 1.0 / font.unitsPerEm;
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph glyph;
        glyph.font = &font;
        // After shaping, the codepoint field holds a glyph index and no longer a character.
        glyph.glyph = quint16(infos[i].codepoint);
        glyph.advance = positions[i].x_advance * em;
        glyph.xOffset = positions[i].x_offset * em;
        glyph.yOffset = positions[i].y_offset * em;
        const auto at = std::lower_bound(starts.begin(), starts.end(), qsizetype(infos[i].cluster));
        const size_t index = size_t(at - starts.begin());
        glyph.clusterStart = *at;
        glyph.clusterEnd = index + 1 < starts.size() ? starts[index + 1] : end;
        // Only the first glyph met of a cluster is its head, so text taken from the heads contains
        // each cluster once.
        glyph.clusterHead = !headed[index];
        headed[index] = true;
        hb_glyph_extents_t extents;
        if (hb_font_get_glyph_extents(font.font, infos[i].codepoint, &extents)
            && (extents.width != 0 || extents.height != 0)) {
            glyph.inked = true;
            glyph.xMin = extents.x_bearing * em;
            // HarfBuzz measures the height downwards from the top, so it is normally negative: a
            // bearing of 700 and a height of -710 put the bottom at -10.
            glyph.xMax = (extents.x_bearing + extents.width) * em;
            glyph.yMax = extents.y_bearing * em;
            glyph.yMin = (extents.y_bearing + extents.height) * em;
        }
        shaped.width += glyph.advance;
        shaped.glyphs.push_back(glyph);
    }
}

// The runs of one direction, in visual order, from the bidirectional algorithm; the paragraph's
// direction is that of its first strong character.
struct DirectionRun {
    qsizetype start, length;
    bool rightToLeft;
};

// For "abc אבג" this gives 0 to 4 left to right, with the space, and then 4 to 7 right to left.
// Starts are logical offsets even though the runs are in visual order.
std::vector<DirectionRun> directionRuns(const QString &text)
{
    std::vector<DirectionRun> runs;
    UErrorCode status = U_ZERO_ERROR;
    UBiDi *bidi = ubidi_openSized(int32_t(text.size()), 0, &status);
    ubidi_setPara(
        bidi, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        int32_t start = 0, length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, i, &start, &length);
        runs.push_back({ start, length, direction == UBIDI_RTL });
    }
    ubidi_close(bidi);
    // If ICU fails, the whole text counts as one left-to-right run, so it is still drawn.
    if (U_FAILURE(status) || runs.empty())
        return { { 0, text.size(), false } };
    return runs;
}

ShapedText shapeUncached(const QString &text, FontFace face)
{
    ShapedText shaped;
    const std::vector<TextChar> chars = analyse(text, face);
    if (chars.empty())
        return shaped;
    for (const DirectionRun &run : directionRuns(text)) {
        // The run's characters, cut into items of one font and script.
        const auto from = std::lower_bound(
            chars.begin(), chars.end(), run.start, [](const TextChar &c, qsizetype at) { return c.start < at; });
        const auto to = std::lower_bound(
            from, chars.end(), run.start + run.length, [](const TextChar &c, qsizetype at) { return c.start < at; });
        std::vector<std::pair<size_t, size_t>> items;
        for (auto it = from; it != to;) {
            auto itemEnd = it + 1;
            while (itemEnd != to && itemEnd->font == it->font && itemEnd->script == it->script)
                ++itemEnd;
            items.emplace_back(size_t(it - chars.begin()), size_t(itemEnd - chars.begin()));
            it = itemEnd;
        }
        // The items were cut in logical order. HarfBuzz already returns the glyphs of a
        // right-to-left item in visual order, so only the items have to be turned round.
        if (run.rightToLeft)
            std::reverse(items.begin(), items.end());
        // The glyph range is half open: it starts at the count before shaping the items and ends
        // at the count after.
        ShapedRun shapedRun { run.start, run.start + run.length, run.rightToLeft, shaped.glyphs.size(), 0 };
        for (const auto &[first, last] : items)
            shapeItem(text, chars, first, last, run.rightToLeft, shaped);
        shapedRun.endGlyph = shaped.glyphs.size();
        shaped.runs.push_back(shapedRun);
    }
    return shaped;
}

} // namespace

bool needsShaping(const QString &text, FontFace face)
{
    return !fontMetrics(face).setsPlainly(text);
}

std::shared_ptr<const ShapedText> shapeText(const QString &text, FontFace face)
{
    // Per thread, so that concurrent renders share no lock; bounded, as a day of printing shows
    // many names.
    thread_local QHash<QString, std::shared_ptr<const ShapedText>> cache[2];
    // Each weight has its own map, as the same text gets other glyphs in bold. The cached glyphs
    // hold plain pointers to their fonts, so the fonts must outlive the entries.
    QHash<QString, std::shared_ptr<const ShapedText>> &shapes = cache[face == FontFace::Bold ? 1 : 0];
    if (const auto found = shapes.constFind(text); found != shapes.constEnd())
        return *found;
    // Drops this weight's whole map at once; results already handed out live on through their
    // shared pointers.
    if (shapes.size() >= 4096)
        shapes.clear();
    auto shaped = std::make_shared<const ShapedText>(shapeUncached(text, face));
    shapes.insert(text, shaped);
    return shaped;
}

double measureText(const QString &text, FontFace face, double size)
{
    if (const std::optional<double> width = fontMetrics(face).plainWidth(text, size))
        return *width;
    // The stored width is in ems: 2.5 at size 12 gives 30.
    return shapeText(text, face)->width * size;
}

std::vector<InkBox> textInk(const QString &text, FontFace face, double size, double x, double y)
{
    std::vector<InkBox> boxes;
    boxes.reserve(size_t(text.size()));
    // Inter's glyphs at their advances, unless a character needs shaping: checked on the way, as
    // the fit rule asks this of every text of every attempt.
    const FontMetrics &metrics = fontMetrics(face);
    const double scale = size / metrics.unitsPerEm();
    double pen = x;
    bool plain = true;
    for (char32_t codePoint : codePoints(text)) {
        // One such character sends the whole text to shaping, since its neighbours may change with
        // it.
        if (!metrics.setsPlainly(codePoint)) {
            plain = false;
            break;
        }
        const quint16 glyph = metrics.glyphFor(codePoint);
        // A glyph without an outline, such as a space, adds no box but still moves the pen, so
        // boxes cannot be matched to characters by index.
        if (const std::optional<FontMetrics::GlyphBounds> b = metrics.glyphBounds(glyph))
            boxes.push_back({ pen + b->xMin * scale, y + b->yMin * scale, pen + b->xMax * scale, y + b->yMax * scale });
        pen += metrics.advance(glyph) * scale;
    }
    if (plain)
        return boxes;
    // Boxes gathered before the break are dropped and the pen goes back to x; otherwise the first
    // glyphs would be counted twice.
    boxes.clear();
    pen = x;
    for (const ShapedGlyph &glyph : shapeText(text, face)->glyphs) {
        // Offsets shift this glyph alone; the pen moves on by the advance only.
        const double originX = pen + glyph.xOffset * size;
        const double originY = y + glyph.yOffset * size;
        if (glyph.inked)
            boxes.push_back({ originX + glyph.xMin * size, originY + glyph.yMin * size, originX + glyph.xMax * size,
                originY + glyph.yMax * size });
        pen += glyph.advance * size;
    }
    return boxes;
}

} // namespace lumbra::badge
