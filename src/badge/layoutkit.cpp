/*
 * Measures and breaks text for the badge layouts and reads the badge's fields from the draw
 * context. There are two families of text routines: wrapText, fitText, truncateText and wrapMarked
 * may cut text and mark it with an ellipsis, while wrapWhole and fitWhole place every word or
 * return nothing. The first family measures candidate strings on the surface at the real size; the
 * second measures each piece once at size 1 and scales the limit instead. The badgefields
 * functions turn missing or unusable members into empty values, so a layout can simply skip them.
 */
#include "badge/layoutkit.h"

#include "badge/fontmetrics.h"
#include "badge/textcase.h"
#include "records/jsonreply.h"

#include <algorithm>
#include <vector>

namespace lumbra::badge {

namespace {

QStringList words(const QString &text)
{
    QStringList result;
    qsizetype start = -1;
    // Runs one step past the end and treats that position as a space, so a word that ends the text
    // is closed like the others.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            result.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return result;
}

// Counts what stands on the lines, not the words of the source: a word broken over two lines
// counts twice.
qsizetype pieceCount(const QStringList &lines)
{
    qsizetype count = 0;
    for (const QString &line : lines)
        count += words(line).size();
    return count;
}

QStringList pieces(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result += words(line);
    return result;
}

// Removes the last code point, never half of a surrogate pair.
void dropLastCodePoint(QString &text)
{
    if (text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() && text.at(text.size() - 2).isHighSurrogate())
        text.chop(2);
    else
        text.chop(1);
}

// Where each code point of the text begins, and its end: a surrogate pair is one code point.
std::vector<qsizetype> codePointBounds(const QString &text)
{
    std::vector<qsizetype> bounds;
    bounds.reserve(size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        bounds.push_back(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    bounds.push_back(text.size());
    return bounds;
}

// The largest count in [0, most] for which fits holds. A width only grows as code points are added,
// so bisection finds what adding or removing one at a time would, without measuring a long platform
// text (or a name padded with zero-width marks) once per code point.
template<typename Fits> size_t longestFitting(size_t most, const Fits &fits)
{
    size_t low = 0, high = most;
    while (low < high) {
        // Rounded up so that low = middle makes progress: with low 0 and high 1, rounding down
        // would give 0 again and the loop would not end. Zero is returned without being tested, so
        // callers must cope with a count of 0 that does not fit.
        const size_t middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

QString withEllipsis(const DrawingSurface &surface, const QString &line, FontFace font, double size, double maxWidth)
{
    const std::vector<qsizetype> bounds = codePointBounds(line);
    const size_t kept = longestFitting(bounds.size() - 1,
        [&](size_t count) { return surface.textWidth(line.left(bounds[count]) + ELLIPSIS, font, size) <= maxWidth; });
    // With nothing kept this is the ellipsis alone, even where that is wider than maxWidth.
    return line.left(bounds[kept]) + ELLIPSIS;
}

} // namespace

// Fills the open line, current, word by word and moves it to lines when the next word does not
// fit. A word too wide for a line of its own is broken between code points. Reaching maxLines sets
// stopped, which leaves both loops and keeps the rest of the text out. Empty text, text of white
// space alone or a maxLines of 0 gives no lines.
QStringList wrapText(
    const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0)
        return lines;
    const QStringList allWords = words(text);
    const auto fits = [&](const QString &candidate) { return surface.textWidth(candidate, font, size) <= maxWidth; };

    QString current;
    bool stopped = false;
    for (const QString &word : allWords) {
        const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (fits(candidate)) {
            current = candidate;
            continue;
        }
        if (!current.isEmpty()) {
            lines.append(current);
            current.clear();
            if (lines.size() >= maxLines) {
                stopped = true;
                break;
            }
        }
        if (fits(word)) {
            current = word;
            continue;
        }
        // Pieces as long as fit, a character wider than maxWidth alone in its piece; the last piece
        // stays open as the current line.
        const std::vector<qsizetype> bounds = codePointBounds(word);
        const size_t count = bounds.size() - 1;
        size_t start = 0;
        while (true) {
            const auto pieceOf
                = [&](size_t length) { return word.mid(bounds[start], bounds[start + length] - bounds[start]); };
            // At least one code point is taken even if it does not fit, or start would stand still
            // and the loop would not end. A word of 10 code points with room for 4 goes as 4, 4
            // and 2; the last 2 stay in current, so the next word can join them.
            const size_t length = std::max<size_t>(
                1, longestFitting(count - start, [&](size_t taken) { return fits(pieceOf(taken)); }));
            const QString piece = pieceOf(length);
            start += length;
            if (start == count) {
                current = piece;
                break;
            }
            lines.append(piece);
            if (lines.size() >= maxLines) {
                stopped = true;
                break;
            }
        }
        if (stopped)
            break;
    }
    if (!stopped && !current.isEmpty() && lines.size() < maxLines)
        lines.append(current);

    // More words in the text than pieces on the lines means that words were dropped, so the last
    // line gives up as many code points as the ellipsis needs.
    if (lines.size() == maxLines && allWords.size() > pieceCount(lines))
        lines.last() = withEllipsis(surface, lines.last(), font, size, maxWidth);
    return lines;
}

FittedText fitText(const DrawingSurface &surface, const QString &text, FontFace font, double maxSize, double minSize,
    double maxWidth, int maxLines, double step)
{
    if (text.isEmpty())
        return { maxSize, {} };
    const QStringList allWords = words(text);
    // Sizes are computed from the index, not accumulated, so that minSize itself is reached exactly.
    for (int i = 0;; ++i) {
        // From 12 down to 10.2 in steps of 0.5 this tries 12, 11.5, 11 and 10.5; the next, 10, is
        // below the minimum, and 10.2 is then used by the fallback after the loop. The small
        // tolerance keeps rounding from skipping a minSize that lies on a step.
        const double size = maxSize - i * step;
        if (size < minSize - 1e-9)
            break;
        QStringList lines = wrapText(surface, text, font, size, maxWidth, maxLines);
        // With every line used, accept only when the lines hold exactly the text's words: a word cut off
        // at the last line would otherwise count as placed whole.
        if (lines.size() < maxLines || pieces(lines) == allWords)
            return { size, lines };
        // Without a positive step the size would not shrink and the loop could go on for ever, so
        // only maxSize is tried before the fallback.
        if (step <= 0)
            break;
    }
    return { minSize, wrapText(surface, text, font, minSize, maxWidth, maxLines) };
}

QString truncateText(const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth)
{
    if (text.isEmpty() || surface.textWidth(text, font, size) <= maxWidth)
        return text;
    QString shortened = text;
    // The whole text is known to be too wide, so the search starts one code point shorter and the
    // ellipsis stands for at least one that was dropped.
    dropLastCodePoint(shortened);
    return withEllipsis(surface, shortened, font, size, maxWidth);
}

QStringList wordsOf(const QString &text)
{
    return words(text);
}

namespace {

// The pieces a line may end after (whole words, or their parts up to and including each hyphen),
// each measured once at size 1: without kerning a line's width is the sum of its pieces' and spaces'.
struct MeasuredPieces {
    QStringList pieces;
    std::vector<bool> startsWord;
    std::vector<double> widths;
    double space = 0;
};

MeasuredPieces measurePieces(const DrawingSurface &surface, const QString &text, FontFace font, bool breakAfterHyphens)
{
    MeasuredPieces measured;
    measured.space = surface.textWidth(QStringLiteral(" "), font, 1);
    for (const QString &word : words(text)) {
        qsizetype start = 0;
        if (breakAfterHyphens) {
            // Stops before the last character, so a hyphen at the end of a word does not leave an
            // empty piece behind it. "north-east coast" gives "north-", "east" and "coast", with
            // startsWord true, false and true.
            for (qsizetype i = 0; i + 1 < word.size(); ++i) {
                if (word.at(i) == QLatin1Char('-')) {
                    measured.pieces.append(word.mid(start, i + 1 - start));
                    measured.startsWord.push_back(start == 0);
                    start = i + 1;
                }
            }
        }
        measured.pieces.append(word.mid(start));
        measured.startsWord.push_back(start == 0);
    }
    for (const QString &piece : measured.pieces)
        measured.widths.push_back(surface.textWidth(piece, font, 1));
    return measured;
}

// Text without words succeeds with an empty list; nullopt is what tells the caller that the pieces
// do not fit.
std::optional<QStringList> wrapMeasured(const MeasuredPieces &measured, double size, double maxWidth, int maxLines)
{
    QStringList lines;
    if (measured.pieces.isEmpty() || maxLines <= 0)
        return lines;
    // A hair of slack so that a line measured as exactly maxWidth is not lost to rounding.
    const double limit = maxWidth / size + 1e-9;
    QString current;
    double currentWidth = 0;
    for (qsizetype i = 0; i < measured.pieces.size(); ++i) {
        const double piece = measured.widths[size_t(i)];
        // A piece after a hyphen continues its word, so it joins the line without a space and
        // without the width of one.
        const double joint = measured.startsWord[size_t(i)] ? measured.space : 0;
        // With a limit of 5.5, a space of 0.5 and words of 2, 3 and 4, the first two fill a line
        // exactly (2 + 0.5 + 3) and the third opens the next.
        if (!current.isEmpty() && currentWidth + joint + piece <= limit) {
            current
                += (joint > 0 || measured.startsWord[size_t(i)] ? QStringLiteral(" ") : QString()) + measured.pieces[i];
            currentWidth += joint + piece;
            continue;
        }
        // A piece that is too wide even for an empty line cannot be placed at this size, since
        // pieces are not broken further.
        if (piece > limit)
            return std::nullopt;
        if (!current.isEmpty()) {
            lines.append(current);
            // The current piece still needs a line, so reaching maxLines here means failure, not a
            // full but complete result.
            if (lines.size() >= maxLines)
                return std::nullopt;
        }
        current = measured.pieces[i];
        currentWidth = piece;
    }
    lines.append(current);
    return lines;
}

} // namespace

std::optional<QStringList> wrapWhole(const DrawingSurface &surface, const QString &text, FontFace font, double size,
    double maxWidth, int maxLines, bool breakAfterHyphens)
{
    return wrapMeasured(measurePieces(surface, text, font, breakAfterHyphens), size, maxWidth, maxLines);
}

std::optional<FittedText> fitWhole(const DrawingSurface &surface, const QString &text, FontFace font, double maxSize,
    double minSize, double maxWidth, int maxLines, bool breakAfterHyphens, double step)
{
    const MeasuredPieces measured = measurePieces(surface, text, font, breakAfterHyphens);
    // Smaller sizes only make every piece narrower, so wholeness holds from some size down:
    // bisection over the sizes finds the largest.
    const auto sizeAt = [&](int i) { return std::max(minSize, maxSize - i * step); };
    const auto wrapAt = [&](int i) { return wrapMeasured(measured, sizeAt(i), maxWidth, maxLines); };
    // Index of the smallest size. From 12 to 10.2 in steps of 0.5 the quotient is 3.6, rounded up
    // to 4, and sizeAt(4) lifts 10 back to 10.2, so minSize is tried as well. The small
    // subtraction keeps a rounding error just above a whole number from adding a step.
    const int last = step > 0 && maxSize > minSize ? int(std::ceil((maxSize - minSize) / step - 1e-9)) : 0;
    // The largest size is tried first, both because success there needs no search and because the
    // bisection relies on index 0 having failed.
    if (std::optional<QStringList> lines = wrapAt(0))
        return FittedText { sizeAt(0), *lines };
    // wrapAt(low) fails; every size from high on succeeds, high past the end meaning none found yet.
    std::optional<QStringList> found;
    int low = 0, high = last + 1;
    while (high - low > 1) {
        const int middle = low + (high - low) / 2;
        if (std::optional<QStringList> lines = wrapAt(middle)) {
            // high and found change together, so at the end the lines are the ones wrapped at
            // sizeAt(high). With last 4 the search starts between 0 and 5 and tries index 2 first.
            high = middle;
            found = std::move(lines);
        } else {
            low = middle;
        }
    }
    if (!found)
        return std::nullopt;
    return FittedText { sizeAt(high), *found };
}

QStringList wrapMarked(
    const DrawingSurface &surface, const QString &text, FontFace font, double size, double maxWidth, int maxLines)
{
    QStringList shortened;
    for (const QString &word : words(text))
        shortened.append(truncateText(surface, word, font, size, maxWidth));
    return wrapText(surface, shortened.join(QLatin1Char(' ')), font, size, maxWidth, maxLines);
}

double widestNamePart(const DrawingSurface &surface, const QStringList &parts, double size)
{
    double widest = 0;
    for (const QString &part : parts) {
        for (const QString &word : wordsOf(part)) {
            qsizetype start = 0;
            while (start < word.size()) {
                // Searching from start + 1 keeps a hyphen at the start of a piece together with
                // what follows it. "north-east" is measured as "north-" and "east". Parts without
                // words leave the result at 0.
                const qsizetype hyphen = word.indexOf(QLatin1Char('-'), start + 1);
                const qsizetype end = hyphen < 0 ? word.size() : hyphen + 1;
                widest = std::max(widest, surface.textWidth(word.mid(start, end - start), FontFace::Bold, size));
                start = end;
            }
        }
    }
    return widest;
}

const std::array<CompanyTypeName, 6> COMPANY_TYPE_NAMES = { {
    { 1, "Startup", "Startup" },
    { 2, "Corporate", "Unternehmen" },
    { 3, "Research", "Forschung" },
    { 4, "Investor", "Investor" },
    { 5, "Incubator & Accelerator", "Inkubator & Accelerator" },
    { 6, "Public Institution", "Öffentliche Einrichtung" },
} };

// An id that is not a whole number, is not numeric text or is not in the table falls through to
// typeName. The language must be exactly "de" for the German name; "de-DE" gets the English one.
QString companyTypeLabel(const QJsonValue &typeId, const QString &typeName, const QString &language)
{
    std::optional<int> id;
    // toInt gives 0 for a number with a fraction, so 2.5 fails the comparison and leaves the id
    // unset, while 2.0 passes as 2.
    if (typeId.isDouble() && typeId.toDouble() == double(typeId.toInt()))
        id = typeId.toInt();
    else if (typeId.isString()) {
        bool ok = false;
        const int parsed = typeId.toString().toInt(&ok);
        if (ok)
            id = parsed;
    }
    for (const CompanyTypeName &entry : COMPANY_TYPE_NAMES) {
        if (id == entry.id)
            return QString::fromUtf8(language == QLatin1String("de") ? entry.de : entry.en);
    }
    return typeName;
}

namespace badgefields {

QString text(const QJsonObject &object, const QString &key)
{
    return records::jsonText(object.value(key));
}

bool hasPersonalization(const BadgeDrawContext &ctx)
{
    return ctx.input.personalization && !ctx.input.personalization->isEmpty();
}

QString displayName(const BadgeDrawContext &ctx)
{
    if (hasPersonalization(ctx))
        return ctx.input.personalization->trimmed();
    const QJsonObject &p = ctx.input.participant;
    // Trimming also removes the joining space when the first or last name is missing, so a lone
    // last name has no gap before it.
    return (text(p, QStringLiteral("firstName")) + QLatin1Char(' ') + text(p, QStringLiteral("lastName"))).trimmed();
}

std::optional<QJsonObject> company(const BadgeDrawContext &ctx)
{
    const QJsonValue value = ctx.input.participant.value(QStringLiteral("company"));
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QString companyTypeText(const BadgeDrawContext &ctx)
{
    const std::optional<QJsonObject> comp = company(ctx);
    if (!comp)
        return {};
    const QJsonValue type = comp->value(QStringLiteral("type"));
    if (!type.isObject())
        return {};
    const QJsonObject typeObject = type.toObject();
    // The label is chosen by language before it is put in capitals, and the same language goes to
    // upperCase for its case rules.
    return upperCase(companyTypeLabel(typeObject.value(QStringLiteral("id")), text(typeObject, QStringLiteral("name")),
                         ctx.language),
        ctx.language);
}

std::optional<EmbeddedImage> image(const BadgeDrawContext &ctx, const QString &url)
{
    if (url.isEmpty())
        return std::nullopt;
    const auto it = ctx.images.constFind(url);
    // An image without a pixel size has no aspect ratio to draw it by.
    if (it == ctx.images.constEnd() || it->pixelWidth <= 0 || it->pixelHeight <= 0)
        return std::nullopt;
    return *it;
}

// The pixel height must not be 0, which image() ensures for what it returns. Multiplying by the
// height first keeps the arithmetic in double: a picture of 300 by 150 pixels drawn 20 high is 20
// * 300 / 150 = 40 wide.
double widthAtHeight(const EmbeddedImage &image, double height)
{
    return height * image.pixelWidth / image.pixelHeight;
}

Rgb colour(const BadgeDrawContext &ctx, Rgb colour)
{
    return ctx.blackAndWhite ? BLACK : colour;
}

Rgb accent(const BadgeDrawContext &ctx)
{
    // Goes through colour() so that the main colour, too, turns black in black-and-white mode.
    return colour(ctx, ctx.mainColor);
}

} // namespace badgefields

} // namespace lumbra::badge
