/*
 * Supplies the fonts that badge text is set in, each loaded on first request and then kept in a
 * static slot that all threads share. A fallback request goes from script to family, asks
 * fontconfig for the file, and wraps its bytes in HarfBuzz objects; Inter takes its bytes from the
 * font cache instead and joins the same path in makeTextFont. A fallback that fails to load is
 * remembered as null, so a font installed later is picked up only after a restart.
 */
#include "badge/fallbackfonts.h"

#include "badge/fonts.h"

#include <QDebug>
#include <QFile>

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace lumbra::badge {

namespace {

// A family that sets a script Inter lacks, and the Debian package that installs it.
struct FallbackFamily {
    const char *family;
    const char *package;
};

struct ScriptFamily {
    hb_script_t script;
    FallbackFamily family;
};

constexpr const char *NOTO_CORE = "fonts-noto-core";
// Chinese and Japanese in one family; it has no Hangul, which Korean takes from its own.
constexpr const char *CJK_FAMILY = "Droid Sans Fallback";
constexpr const char *CJK_PACKAGE = "fonts-droid-fallback";

// The families by script.
const std::array<ScriptFamily, 29> SCRIPT_FAMILIES = { {
    { HB_SCRIPT_ARABIC, { "Noto Sans Arabic", NOTO_CORE } },
    { HB_SCRIPT_HEBREW, { "Noto Sans Hebrew", NOTO_CORE } },
    { HB_SCRIPT_DEVANAGARI, { "Noto Sans Devanagari", NOTO_CORE } },
    { HB_SCRIPT_BENGALI, { "Noto Sans Bengali", NOTO_CORE } },
    { HB_SCRIPT_GURMUKHI, { "Noto Sans Gurmukhi", NOTO_CORE } },
    { HB_SCRIPT_GUJARATI, { "Noto Sans Gujarati", NOTO_CORE } },
    { HB_SCRIPT_ORIYA, { "Noto Sans Oriya", NOTO_CORE } },
    { HB_SCRIPT_TAMIL, { "Noto Sans Tamil", NOTO_CORE } },
    { HB_SCRIPT_TELUGU, { "Noto Sans Telugu", NOTO_CORE } },
    { HB_SCRIPT_KANNADA, { "Noto Sans Kannada", NOTO_CORE } },
    { HB_SCRIPT_MALAYALAM, { "Noto Sans Malayalam", NOTO_CORE } },
    { HB_SCRIPT_SINHALA, { "Noto Sans Sinhala", NOTO_CORE } },
    { HB_SCRIPT_THAI, { "Noto Sans Thai", NOTO_CORE } },
    { HB_SCRIPT_LAO, { "Noto Sans Lao", NOTO_CORE } },
    { HB_SCRIPT_KHMER, { "Noto Sans Khmer", NOTO_CORE } },
    { HB_SCRIPT_MYANMAR, { "Noto Sans Myanmar", NOTO_CORE } },
    { HB_SCRIPT_ARMENIAN, { "Noto Sans Armenian", NOTO_CORE } },
    { HB_SCRIPT_GEORGIAN, { "Noto Sans Georgian", NOTO_CORE } },
    { HB_SCRIPT_ETHIOPIC, { "Noto Sans Ethiopic", NOTO_CORE } },
    // Letters of these scripts that Inter lacks (rarer accents, polytonic Greek).
    { HB_SCRIPT_LATIN, { "Noto Sans", NOTO_CORE } },
    { HB_SCRIPT_GREEK, { "Noto Sans", NOTO_CORE } },
    { HB_SCRIPT_CYRILLIC, { "Noto Sans", NOTO_CORE } },
    { HB_SCRIPT_COMMON, { "Noto Sans", NOTO_CORE } },
    { HB_SCRIPT_HAN, { CJK_FAMILY, CJK_PACKAGE } },
    { HB_SCRIPT_HIRAGANA, { CJK_FAMILY, CJK_PACKAGE } },
    { HB_SCRIPT_KATAKANA, { CJK_FAMILY, CJK_PACKAGE } },
    { HB_SCRIPT_HANGUL, { "NanumGothic", "fonts-nanum" } },
    { HB_SCRIPT_BOPOMOFO, { CJK_FAMILY, CJK_PACKAGE } },
    { HB_SCRIPT_YI, { CJK_FAMILY, CJK_PACKAGE } },
} };

// Values of the font descriptor, read through HarfBuzz so that a face inside a collection reads its own.
void readDescriptorValues(TextFont &font)
{
    // Converts font units to 1000ths of an em: 1984 units at 2048 per em become 969. unitsPerEm
    // must therefore be set before this function runs.
    const auto scaled = [&](double value) { return int(std::lround(value * 1000.0 / font.unitsPerEm)); };
    hb_blob_t *head = hb_face_reference_table(font.face, HB_TAG('h', 'e', 'a', 'd'));
    unsigned length = 0;
    const auto *bytes = reinterpret_cast<const uchar *>(hb_blob_get_data(head, &length));
    // The bounding box is four big-endian 16-bit values at bytes 36 to 43, hence the minimum
    // length of 44. The cast to qint16 restores the sign, so FF 38 reads as -200. With a shorter
    // or missing table the box stays zero.
    if (length >= 44) {
        for (int i = 0; i < 4; ++i)
            font.bbox[i] = scaled(qint16((bytes[36 + 2 * i] << 8) | bytes[37 + 2 * i]));
    }
    hb_blob_destroy(head);
    hb_position_t position = 0;
    if (hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &position))
        font.ascent = scaled(position);
    if (hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &position))
        font.descent = scaled(position);
    // Falls back to the ascent, so the ascent has to be read first.
    font.capHeight = hb_ot_metrics_get_position(font.font, HB_OT_METRICS_TAG_CAP_HEIGHT, &position) ? scaled(position)
                                                                                                    : font.ascent;
    font.italicAngle = hb_style_get_value(font.font, HB_STYLE_TAG_SLANT_ANGLE);

    char name[128];
    // Holds the buffer's capacity on the way in and the length written on the way out, which is 0
    // when the font has no such name.
    unsigned size = sizeof name;
    hb_ot_name_get_utf8(font.face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name);
    font.postScriptName = QByteArray(name, int(size));
    // A PDF name may carry only printable characters without delimiters.
    font.postScriptName.removeIf([](char c) { return c <= ' ' || c > '~' || strchr("()<>[]{}/%#", c); });
    // For example, "Noto Sans Arabic" becomes "NotoSansArabic".
    if (font.postScriptName.isEmpty())
        font.postScriptName = font.family.toLatin1().replace(' ', "");
}

// The blob points into font->bytes without copying, so the bytes are stored in the font first and
// must not change afterwards. The face keeps its own reference to the blob, which is why the local
// one can be released at once.
std::unique_ptr<TextFont> makeTextFont(QString family, QByteArray bytes, unsigned faceIndex)
{
    auto font = std::make_unique<TextFont>();
    font->family = std::move(family);
    font->bytes = std::move(bytes);
    font->faceIndex = faceIndex;
    // The bytes live as long as the font, which lives as long as the process.
    hb_blob_t *blob = hb_blob_create(
        font->bytes.constData(), unsigned(font->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    font->face = hb_face_create(blob, faceIndex);
    hb_blob_destroy(blob);
    hb_face_make_immutable(font->face);
    font->font = hb_font_create(font->face);
    hb_font_make_immutable(font->font);
    font->unitsPerEm = int(hb_face_get_upem(font->face));
    readDescriptorValues(*font);
    return font;
}

struct FoundFile {
    QString path;
    unsigned index = 0;
    bool bold = false;
};

// A configuration of our own rather than the process's default, so that it is released at exit
// (the default one never is) and nothing we do touches the one the toolkit uses.
FcConfig *fontConfig()
{
    struct Holder {
        FcConfig *config = FcInitLoadConfigAndFonts();
        ~Holder()
        {
            if (config)
                FcConfigDestroy(config);
        }
    };
    // Initialised once, even when several threads arrive together. The configuration can be null
    // after a failed load, so callers have to check it.
    static Holder holder;
    return holder.config;
}

// The installed file of exactly this family, by fontconfig; nothing when fontconfig would only offer
// a substitute.
std::optional<FoundFile> findFamily(const char *family, bool bold)
{
    FcConfig *config = fontConfig();
    if (!config)
        return std::nullopt;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitution steps have to run before FcFontMatch, which expects a completed pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<FoundFile> found;
    FcChar8 *matchedFamily = nullptr;
    bool sameFamily = false;
    // A font can list several family names, for instance in different languages, so each is
    // compared. If none matches, fontconfig has offered a substitute and the result stays empty.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i)
        sameFamily = sameFamily
            || QString::fromUtf8(reinterpret_cast<const char *>(matchedFamily))
                    .compare(QLatin1String(family), Qt::CaseInsensitive)
                == 0;
    FcChar8 *file = nullptr;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0, weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        // The low 16 bits select the face within a collection; the upper ones can carry a variable
        // font's named instance, so 0x00030001 gives face 1. The path is copied here because the
        // string belongs to match, which is destroyed next.
        found = FoundFile { QString::fromUtf8(reinterpret_cast<const char *>(file)), unsigned(index) & 0xFFFF,
            weight >= FC_WEIGHT_DEMIBOLD };
    }
    FcPatternDestroy(match);
    return found;
}

void reportMissing(const FallbackFamily &family)
{
    static std::mutex mutex;
    static std::set<QByteArray> reported;
    std::lock_guard lock(mutex);
    // Regular and bold load separately, possibly on different threads, so a family missing in both
    // would otherwise be reported twice.
    if (!reported.insert(QByteArray(family.family)).second)
        return;
    qWarning().noquote() << QStringLiteral("Font \"%1\" is not installed, so text in its script is drawn as empty "
                                           "boxes; install the Debian package %2")
                                .arg(QLatin1String(family.family), QLatin1String(family.package));
}

std::unique_ptr<TextFont> loadFallback(const FallbackFamily &family, bool bold)
{
    const std::optional<FoundFile> found = findFamily(family.family, bold);
    QFile file(found ? found->path : QString());
    if (!found || !file.open(QIODevice::ReadOnly)) {
        reportMissing(family);
        return nullptr;
    }
    std::unique_ptr<TextFont> font = makeTextFont(QLatin1String(family.family), file.readAll(), found->index);
    // HarfBuzz returns a face even for data it cannot read, but one without glyphs, so this is the
    // test for an unusable file.
    if (hb_face_get_glyph_count(font->face) == 0) {
        reportMissing(family);
        return nullptr;
    }
    font->syntheticBold = bold && !found->bold;
    return font;
}

// Once the flag is set, a null font means that loading failed, not that it is still to be done.
struct FontSlot {
    std::once_flag once;
    std::unique_ptr<const TextFont> font;
};

} // namespace

// The destructor body runs before the members are destroyed, so the HarfBuzz objects are released
// while the bytes they point to still exist.
TextFont::~TextFont()
{
    hb_font_destroy(font);
    hb_face_destroy(face);
}

bool TextFont::covers(char32_t codePoint) const
{
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the font's "missing glyph" box, so a mapping to it counts as not covered.
    return hb_font_get_nominal_glyph(font, codePoint, &glyph) && glyph != 0;
}

int TextFont::advance(quint32 glyph) const
{
    // To get points, multiply by the size and divide by unitsPerEm: 1024 units of 2048 at 10 pt
    // are 5 pt.
    return hb_font_get_glyph_h_advance(font, glyph);
}

const TextFont &interTextFont(FontFace face)
{
    static FontSlot fontSlots[2];
    FontSlot &slot = fontSlots[face == FontFace::Bold ? 1 : 0];
    // A failed load throws out of call_once, which then runs again on the next call.
    std::call_once(slot.once, [&] {
        const LoadedFont &loaded = loadedFont(face);
        std::unique_ptr<TextFont> font = makeTextFont(QStringLiteral("Inter"), loaded.bytes, 0);
        font->inter = true;
        font->interFace = face;
        slot.font = std::move(font);
    });
    return *slot.font;
}

const TextFont *fallbackFont(hb_script_t script, FontFace face)
{
    static FontSlot fontSlots[SCRIPT_FAMILIES.size()][2];
    for (size_t i = 0; i < SCRIPT_FAMILIES.size(); ++i) {
        if (SCRIPT_FAMILIES[i].script != script)
            continue;
        // Scripts that share a family share the slot of its first entry.
        size_t first = 0;
        // Ends at i at the latest, since that entry matches itself. Hiragana, for example, stops
        // at the Han entry, so both scripts use one loaded font and the slots of the Hiragana
        // entry stay empty.
        while (strcmp(SCRIPT_FAMILIES[first].family.family, SCRIPT_FAMILIES[i].family.family) != 0)
            ++first;
        const bool bold = face == FontFace::Bold;
        FontSlot &slot = fontSlots[first][bold ? 1 : 0];
        // A null result also completes the call, so a missing family is not searched for again on
        // every text. The slot keeps ownership, and callers only borrow the pointer.
        std::call_once(slot.once, [&] { slot.font = loadFallback(SCRIPT_FAMILIES[first].family, bold); });
        return slot.font.get();
    }
    return nullptr;
}

} // namespace lumbra::badge
