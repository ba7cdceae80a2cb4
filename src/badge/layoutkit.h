#pragma once

#include "badge/drawcontext.h"
#include "badge/drawingsurface.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The measuring and fitting routines the layouts share. What the layouts promise with them, that
// every badge fits its label, is written down in fitrule.h.
namespace lumbra::badge {

inline constexpr double mmToPt(double mm)
{
    return mm * 72.0 / 25.4;
}

inline constexpr double centerOffset(double total, double part)
{
    return (total - part) / 2;
}

inline const QString ELLIPSIS = QStringLiteral("\u2026");

// Greedy word wrap with a character fallback for words wider than maxWidth; at most maxLines lines,
// the last one ending in an ellipsis when whole words were dropped.
QStringList wrapText(
    const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth, int maxLines);

struct FittedText {
    double size = 0;
    QStringList lines;
};

// The largest size from maxSize down to minSize (in steps) at which the text wraps without losing or
// breaking a word; minSize with its cut wrap when none does.
FittedText fitText(const DrawingSurface &surface, const QString &text, FontFace font, double maxSize, double minSize,
    double maxWidth, int maxLines, double step = 0.5);

// One line, shortened at the end with an ellipsis when it does not fit.
QString truncateText(const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth);

// Every word of the text whole on at most maxLines lines (greedy), or nothing when the words do not
// go so. With breakAfterHyphens a line may also end right after a hyphen inside a word.
std::optional<QStringList> wrapWhole(const DrawingSurface &surface, const QString &text, FontFace font, double size,
    double maxWidth, int maxLines, bool breakAfterHyphens);

// The largest size from maxSize down to minSize (in steps, minSize itself included) at which
// wrapWhole places the text; nothing when no size does.
std::optional<FittedText> fitWhole(const DrawingSurface &surface, const QString &text, FontFace font, double maxSize,
    double minSize, double maxWidth, int maxLines, bool breakAfterHyphens, double step = 0.5);

// As wrapText, but a word wider than maxWidth is cut and ends with an ellipsis instead of being
// broken into unmarked pieces.
QStringList wrapMarked(
    const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth, int maxLines);

// The widest piece of the texts, in bold at the size, that a line cannot break inside: a word, or
// its part up to and including a hyphen.
double widestNamePart(const DrawingSurface &surface, const QStringList &parts, double size);

// The text's white-space-separated words.
QStringList wordsOf(const QString &text);

struct CompanyTypeName {
    int id;
    const char *en;
    const char *de;
};
extern const std::array<CompanyTypeName, 6> COMPANY_TYPE_NAMES;

// The table's name for a known id in the language (German for "de", English otherwise), else the
// name the platform sent. The id may arrive as a number or as a numeric text.
QString companyTypeLabel(const QJsonValue &typeId, const QString &typeName, const QString &language);

// Colours of the badge's look.
inline constexpr Rgb BLACK { 0, 0, 0 };
inline constexpr Rgb DARK_GREY { 0.22, 0.25, 0.32 };
inline constexpr Rgb TEXT_GREY { 0.29, 0.33, 0.41 };
inline constexpr Rgb MUTED_GREY { 0.42, 0.45, 0.50 };
inline constexpr Rgb LIGHT_GREY { 0.61, 0.64, 0.69 };
inline constexpr Rgb RULE_GREY { 0.90, 0.91, 0.92 };

// What the layouts read from the context, with "missing, null or empty" counting as not set.
namespace badgefields {

// A text member; numbers are written as text, anything else is empty.
QString text(const QJsonObject &object, const QString &key);
bool hasPersonalization(const BadgeDrawContext &ctx);
// The personalization, else first name, a space and last name, trimmed.
QString displayName(const BadgeDrawContext &ctx);
// The participant's company object; nothing when it has none.
std::optional<QJsonObject> company(const BadgeDrawContext &ctx);
// The company type label in capitals; empty when there is no type or no label.
QString companyTypeText(const BadgeDrawContext &ctx);
// The embedded image for a URL member; nothing when the URL is unset or did not load.
std::optional<EmbeddedImage> image(const BadgeDrawContext &ctx, const QString &url);
// Width of an image drawn at the height, from its pixel aspect ratio.
double widthAtHeight(const EmbeddedImage &image, double height);
// The colour to draw with: black for everything in black-and-white mode.
Rgb colour(const BadgeDrawContext &ctx, Rgb colour);
Rgb accent(const BadgeDrawContext &ctx);

} // namespace badgefields

} // namespace lumbra::badge
