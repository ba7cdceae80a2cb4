/*
 * Cuts a font down to a set of glyphs with HarfBuzz and remembers the results. subsetFont looks in
 * a mutex-guarded map first and calls makeSubset on a miss; makeSubset fills a HarfBuzz input,
 * turns it into a plan, executes the plan and copies the glyph mapping and the deflated file into
 * a FontSubset. Callers share the result through a shared_ptr, so it outlives its place in the
 * map.
 */
#include "badge/fontsubset.h"

#include "badge/pdfsurface.h"
#include "native/error.h"

#include <hb-subset.h>

#include <mutex>

namespace lumbra::badge {

namespace {

std::shared_ptr<const FontSubset> makeSubset(const TextFont &font, const std::vector<quint16> &glyphs)
{
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    if (!input)
        throw Error(QStringLiteral("Failed to subset font ") + font.family);
    hb_set_t *glyphSet = hb_subset_input_glyph_set(input);
    for (quint16 glyph : glyphs)
        hb_set_add(glyphSet, glyph);
    // A PDF reader places the glyphs by the content stream and finds them by glyph id: positioning,
    // substitution and the character map are of no use to it, and only cost bytes.
    hb_set_clear(hb_subset_input_unicode_set(input));
    hb_set_t *dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char *tag : { "GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "vhea", "vmtx", "VORG",
             "DSIG", "hdmx", "LTSH", "VDMX" })
        hb_set_add(dropped, hb_tag_from_string(tag, 4));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);

    hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(font.face, input);
    // The input is not needed once the plan exists. The plan has to live longer, because the glyph
    // mapping read below belongs to it.
    hb_subset_input_destroy(input);
    hb_face_t *subset = plan ? hb_subset_plan_execute_or_fail(plan) : nullptr;
    if (!subset) {
        hb_subset_plan_destroy(plan);
        throw Error(QStringLiteral("Failed to subset font ") + font.family);
    }
    auto result = std::make_shared<FontSubset>();
    const hb_map_t *mapping = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (quint16 glyph : glyphs) {
        const hb_codepoint_t mapped = hb_map_get(mapping, glyph);
        if (mapped != HB_MAP_VALUE_INVALID)
            result->newGlyph.emplace(glyph, quint16(mapped));
    }
    hb_blob_t *blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char *data = hb_blob_get_data(blob, &length);
    result->length = length;
    // fromRawData does not copy, so the blob may be released only after deflateBytes has read the
    // data.
    result->deflated = deflateBytes(QByteArray::fromRawData(data, int(length)));
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    hb_subset_plan_destroy(plan);
    return result;
}

} // namespace

std::shared_ptr<const FontSubset> subsetFont(const TextFont &font, const std::vector<quint16> &glyphs)
{
    using Key = std::pair<const TextFont *, std::vector<quint16>>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const FontSubset>> subsets;
    // Fonts are told apart by address, and the glyph list counts with its order: 3, 5 and 5, 3 are
    // two entries.
    Key key { &font, glyphs };
    {
        std::lock_guard lock(mutex);
        if (const auto found = subsets.find(key); found != subsets.end())
            return found->second;
    }
    // Built without the lock, so a slow subset does not hold up other callers. Two threads may
    // build the same one; try_emplace then keeps the first and both return it.
    std::shared_ptr<const FontSubset> subset = makeSubset(font, glyphs);
    std::lock_guard lock(mutex);
    // One entry per name seen; a long day of printing should not keep them all.
    if (subsets.size() >= 256)
        subsets.clear();
    return subsets.try_emplace(std::move(key), std::move(subset)).first->second;
}

} // namespace lumbra::badge
