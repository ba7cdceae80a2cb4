/*
 * Lays out the modern badge in a portrait and a compact form, and picks between these and the
 * classic templates by template id and label size. A layout function goes to fitLayout, which
 * gives back a plan, and drawPlan puts that plan on the context's surface, so a badge can be
 * planned without being drawn. The portrait layout works down the page with one cursor in points,
 * y growing upwards: a row is drawn below the cursor and then lowers it. Sizes, gaps and the
 * choice of optional rows come from the LayoutPass, whose step also says whether the badge is
 * being fitted or set as designed.
 */
#include "badge/templates.h"

#include "badge/compactlayout.h"
#include "badge/fitrule.h"
#include "badge/layoutkit.h"
#include "badge/textshaping.h"

#include <algorithm>

namespace lumbra::badge {

using namespace badgefields;

namespace {

// The name's size in a column of the width, as the layout would choose it.
double nameSizeIn(const LayoutPass &pass, double width)
{
    // The pass comes in const, so the measuring runs on a second one with the same context, step
    // and memo. The sizes found are then chosen under the same conditions as those the layout
    // draws with.
    const BadgeDrawContext &ctx = pass.ctx;
    LayoutPass probe(ctx, pass.step, pass.memo);
    if (hasPersonalization(ctx))
        return probe.name(displayName(ctx), 16, 10, width, 2).size;
    const QJsonObject &participant = ctx.input.participant;
    // First and last name share one size, the smaller of their two fits: 16 for the first and 12
    // for the last count as 12. The limits 16 and 10 and the two lines have to stay the same as in
    // layModernPortrait, or the choice would rest on sizes that are not drawn.
    return std::min(probe.name(text(participant, QStringLiteral("firstName")), 16, 10, width, 2).size,
        probe.name(text(participant, QStringLiteral("lastName")), 16, 10, width, 2).size);
}

// Fitted, the name stands beside the picture only where its column is wide enough for the name's
// widest part at the smallest size and the name is not clearly smaller there than below it.
bool nameBesidePicture(const LayoutPass &pass, double besideWidth, double fullWidth)
{
    const BadgeDrawContext &ctx = pass.ctx;
    const QStringList parts = hasPersonalization(ctx)
        ? QStringList { displayName(ctx) }
        : QStringList { text(ctx.input.participant, QStringLiteral("firstName")),
              text(ctx.input.participant, QStringLiteral("lastName")) };
    // 10 is the smallest size the name may shrink to, so a column too narrow for the widest part
    // at 10 is too narrow at the larger sizes too.
    if (besideWidth < widestNamePart(ctx.surface, parts, 10))
        return false;
    // The place beside the picture may cost less than 2 pt. With 16 below the picture, 14.5 beside
    // it passes (16.5 > 16), while 14 does not, as 16 > 16 is false.
    return nameSizeIn(pass, besideWidth) + 2 > nameSizeIn(pass, fullWidth);
}

// The order of the blocks is the order on the badge, and a change in the height of one moves those
// after it. The QR code stands outside this flow in its corner. A personalized badge shows its
// display name in place of first and last name and goes without picture, position and QR code.
void layModernPortrait(LayoutPass &pass)
{
    const BadgeDrawContext &ctx = pass.ctx;
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const bool personalized = hasPersonalization(ctx);
    const Rgb accentColour = accent(ctx);
    // 4 mm of accent bar and 4 mm of space; the right margin is 4 mm as well.
    const double left = mmToPt(8);
    const double right = ctx.pageWidth - mmToPt(4);
    const double contentWidth = right - left;

    surface.fillRect(0, 0, mmToPt(4), ctx.pageHeight, accentColour);
    // Fitted, nothing goes lower than the QR code's bottom edge.
    pass.safeBottom = mmToPt(3);

    // The cursor is the top edge of the next row. Text is placed by its baseline at cursor minus
    // size, so descenders hang below the height that a line is counted with.
    double cursor = ctx.pageHeight - mmToPt(5);

    if (ctx.config.showEventLogo && pass.shows(FitRow::EventLogo)) {
        // Without an image the cursor stays where it is, and the row takes up no space.
        if (const auto logo = image(ctx, ctx.input.logo.value_or(QString()))) {
            double h = pass.imageSide(7);
            double w = widthAtHeight(*logo, h);
            const double limit = std::min(contentWidth, mmToPt(35));
            // Both sides shrink by the same factor, the height first because the factor needs the
            // old width. A logo of 70 by 7 mm against a limit of 35 mm becomes 35 by 3.5 mm.
            if (w > limit) {
                h *= limit / w;
                w = limit;
            }
            surface.drawImage(*logo, left, cursor - h, w, h);
            cursor -= h + pass.gap(3);
        }
    }

    const QString first = text(participant, QStringLiteral("firstName"));
    const QString last = text(participant, QStringLiteral("lastName"));
    double nameX = left;
    bool pictureBeside = false;
    double pictureSide = 0;
    if (!personalized && ctx.config.showProfilePicture && pass.shows(FitRow::Picture)) {
        if (const auto picture = image(ctx, text(participant, QStringLiteral("profilePicture")))) {
            pictureSide = pass.imageSide(14);
            // The picture can be drawn before the place of the name is settled: it stands at the
            // same spot either way, and the choice changes just nameX or the cursor.
            surface.drawImage(*picture, left, cursor - pictureSide, pictureSide, pictureSide);
            // A name column narrower than the name's longest part would cut it into letters: the
            // name then goes below the picture.
            const double besideWidth = right - (left + pictureSide + mmToPt(3));
            // As designed the name stands beside the picture without a check. Beside it, the
            // cursor is left alone, since both share the row and its end is worked out after the
            // name; below it, the picture's height is taken off at once.
            if (!pass.step.fitting || nameBesidePicture(pass, besideWidth, contentWidth)) {
                nameX = left + pictureSide + mmToPt(3);
                pictureBeside = true;
            } else {
                cursor -= pictureSide + pass.gap(3);
            }
        }
    }
    // This is besideWidth when the name stands beside the picture and contentWidth when it does
    // not, the two widths that nameBesidePicture compared.
    const double nameWidth = right - nameX;

    double nameCursor = cursor;
    // Kept outside the lambda so that the first line of the last name is spaced against the last
    // line of the first name. Null means that no line has been drawn yet.
    QString previousLine;
    double previousSize = 0;
    // After a line nameCursor has already moved by size plus the gap, so just the excess of
    // linePitch is taken off before the next one. At size 16 with a gap of 1.4, a pitch of 19
    // lowers it by a further 1.6.
    const auto drawNameLines = [&](const QStringList &lines, double size, Rgb colour) {
        for (const QString &line : lines) {
            // Fitted, the pitch from the line before is widened where their outlines would meet.
            if (!previousLine.isNull())
                nameCursor -= pass.linePitch(previousLine, line, FontFace::Bold, size, 0.5) - (size + pass.gap(0.5));
            surface.drawText(line, FontFace::Bold, size, nameX, nameCursor - size, colour);
            nameCursor -= size + pass.gap(0.5);
            previousLine = line;
            previousSize = size;
        }
    };
    if (personalized) {
        const FittedText name = pass.name(displayName(ctx), 16, 10, nameWidth, 2);
        drawNameLines(name.lines, name.size, accentColour);
    } else {
        const FittedText firstFit = pass.name(first, 16, 10, nameWidth, 2);
        const FittedText lastFit = pass.name(last, 16, 10, nameWidth, 2);
        // One size for both names, so the name with the larger fit is set smaller than it could
        // be.
        const double size = std::min(firstFit.size, lastFit.size);
        // Each fit was broken into lines at its own size, and at a smaller shared size more
        // letters go on a line, so the text is wrapped again. Fitted, wrapWhole is given the line
        // count of the own fit, so that the name does not grow taller.
        const auto linesOf = [&](const QString &part, const FittedText &own) {
            if (!pass.step.fitting)
                return wrapText(surface, part, FontFace::Bold, size, nameWidth, 2);
            const std::optional<QStringList> lines
                = wrapWhole(surface, part, FontFace::Bold, size, nameWidth, int(own.lines.size()), true);
            // The own lines were broken at a size no smaller than the shared one, so they still go
            // into the column when wrapWhole finds no answer.
            return lines ? *lines : own.lines;
        };
        drawNameLines(linesOf(first, firstFit), size, colour(ctx, BLACK));
        drawNameLines(linesOf(last, lastFit), size, accentColour);
    }

    // Side by side, the row ends where the lower of the two does: from a cursor at 400, a picture
    // of 40 pt and a name that ends at 352 give 352. Otherwise the picture's height is already off
    // the cursor or there is no picture.
    cursor = pictureBeside ? std::min(cursor - pictureSide, nameCursor) : nameCursor;

    cursor -= pass.gap(3);
    // Fitted, the rule passes below the descenders of scripts that reach deeper than Inter's
    // (Arabic, Devanagari), where the gaps alone would run it through them.
    if (pass.step.fitting && !previousLine.isNull() && needsShaping(previousLine, FontFace::Bold)) {
        // nameCursor lies one gap below the last baseline, so adding the gap gives the baseline
        // back, and the ink reaches inkDepth below it. With the baseline at 300 and a depth of 9
        // the rule goes to 290 or lower; std::min can lower it but not raise it.
        const double inkBottom = nameCursor + pass.gap(0.5) - inkDepth(previousLine, FontFace::Bold, previousSize);
        cursor = std::min(cursor, inkBottom - 1);
    }
    surface.drawLine(left, cursor, right, cursor, 0.5, colour(ctx, RULE_GREY));
    cursor -= pass.gap(3);

    const QString position = text(participant, QStringLiteral("position"));
    if (!personalized && ctx.config.showPosition && !position.isEmpty() && pass.shows(FitRow::Position)) {
        const FittedText lines = pass.lines(position, FontFace::Bold, 11, contentWidth, 2);
        // The loop leaves the cursor one gap of 0.5 below the last baseline, which the correction
        // for descenders after it counts on.
        for (const QString &line : lines.lines) {
            surface.drawText(line, FontFace::Bold, lines.size, left, cursor - lines.size, colour(ctx, DARK_GREY));
            cursor -= lines.size + pass.gap(0.5);
        }
        // As designed the next row starts 0.5 mm under the baseline, which a descender reaches
        // past; a fitted badge keeps the row below clear of it.
        if (pass.step.fitting && !lines.lines.isEmpty())
            cursor -= std::max(0.0, inkDepth(lines.lines.last(), FontFace::Bold, lines.size) - pass.gap(0.5));
    }

    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        std::optional<EmbeddedImage> logo;
        if (ctx.config.showCompanyLogo && pass.shows(FitRow::CompanyLogo))
            logo = image(ctx, text(*comp, QStringLiteral("logo")));
        // The height counts without a logo too: rowHeight is at least this much, which is how an
        // empty row keeps its place as designed.
        double logoHeight = pass.imageSide(4);
        // A width of 0 stands for no logo, so the sums for the text's place and width need no case
        // of their own.
        double logoWidth = logo ? widthAtHeight(*logo, logoHeight) : 0;
        if (logo)
            pass.limitWidth(logoWidth, logoHeight, contentWidth);
        // An empty string stands for a name that is switched off, dropped by the pass or not
        // given; the code below treats them alike.
        const QString companyName = ctx.config.showCompanyName && pass.shows(FitRow::CompanyName)
            ? text(*comp, QStringLiteral("name"))
            : QString();
        // Fitted, a logo that leaves the name no room for its words gives way to it.
        if (logo && pass.step.fitting && !companyName.isEmpty()
            && !wrapWhole(
                surface, companyName, FontFace::Regular, 11 * 0.7, contentWidth - logoWidth - mmToPt(2), 2, true)) {
            // With the width at 0 as well, the name gets the whole content width and starts at the
            // left edge.
            logo.reset();
            logoWidth = 0;
        }
        // The space exists just between a logo and a name, so either one alone stands at the left
        // edge.
        const double gap = logo && !companyName.isEmpty() ? mmToPt(2) : 0;
        const FittedText lines = pass.lines(companyName, FontFace::Regular, 11, contentWidth - logoWidth - gap, 2);
        const double size = lines.size;
        const qsizetype count = lines.lines.size();
        // n lines have n - 1 gaps between them: two lines at 10 pt with a gap of 0.8 make 20.8.
        // Without the case for 0 the formula would give a negative height.
        const double textHeight = count == 0 ? 0 : count * size + (count - 1) * pass.gap(0.3);
        const double rowHeight = std::max(logoHeight, textHeight);
        if (logo)
            surface.drawImage(*logo, left, cursor - rowHeight + (rowHeight - logoHeight) / 2, logoWidth, logoHeight);
        // Logo and text are each centred in the row: in a row of 20 pt a text of 12 pt starts 4 pt
        // below the cursor. textY is the top of the text here and becomes the baseline once the
        // size is taken off in the loop.
        double textY = cursor - (rowHeight - textHeight) / 2;
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                textY -= pass.gap(0.3);
            textY -= size;
            surface.drawText(
                lines.lines[i], FontFace::Regular, size, left + logoWidth + gap, textY, colour(ctx, TEXT_GREY));
        }
        // As designed the row keeps its place even when empty; a fitted badge does not spend it.
        if (!pass.step.fitting || logo || count > 0)
            cursor -= rowHeight + pass.gap(1);
    }

    const QString type = companyTypeText(ctx);
    if (ctx.config.showCompanyType && !type.isEmpty() && pass.shows(FitRow::CompanyType)) {
        const FittedText shown = pass.line(type, FontFace::Bold, 8, contentWidth);
        // value(0) gives an empty string when the fit holds no line, where an index would run past
        // the end.
        surface.drawText(shown.lines.value(0), FontFace::Bold, shown.size, left, cursor - shown.size, accentColour);
        cursor -= shown.size + pass.gap(1.5);
    }

    const QString email = text(participant, QStringLiteral("email"));
    if (ctx.config.showEmail && !email.isEmpty() && pass.shows(FitRow::Email)) {
        const FittedText shown = pass.line(email, FontFace::Regular, 9, contentWidth);
        surface.drawText(
            shown.lines.value(0), FontFace::Regular, shown.size, left, cursor - shown.size, colour(ctx, LIGHT_GREY));
        cursor -= shown.size + pass.gap(2);
    }

    const bool eventName = ctx.config.showEventName && pass.shows(FitRow::EventName);
    const bool eventDate = ctx.config.showEventDate && pass.shows(FitRow::EventDate);
    // The switches decide on the rule, and the texts on their own lines alone: the rule is drawn
    // even when name and date are both empty.
    if (eventName || eventDate) {
        cursor -= pass.gap(1);
        surface.drawLine(left, cursor, right, cursor, 0.5, colour(ctx, RULE_GREY));
        cursor -= pass.gap(2);
        if (eventName && !ctx.eventName.isEmpty()) {
            const FittedText lines = pass.lines(ctx.eventName, FontFace::Bold, 9, contentWidth, 2);
            for (const QString &line : lines.lines) {
                surface.drawText(line, FontFace::Bold, lines.size, left, cursor - lines.size, accentColour);
                cursor -= lines.size + pass.gap(0.5);
            }
        }
        if (eventDate && !ctx.eventDate.isEmpty()) {
            const FittedText shown = pass.line(ctx.eventDate, FontFace::Regular, 9, contentWidth, false);
            surface.drawText(shown.lines.value(0), FontFace::Regular, shown.size, left, cursor - shown.size,
                colour(ctx, LIGHT_GREY));
            cursor -= shown.size + pass.gap(1);
        }
    }

    // The lower edge at 3 mm is the safeBottom set at the top, so the two have to change together.
    // qrSide is asked for 14 mm and settles the side; without a positive one no code is drawn.
    if (!personalized && ctx.config.showQrCode && ctx.qrImage) {
        const double side = pass.qrSide(mmToPt(14));
        if (side > 0)
            surface.drawImage(*ctx.qrImage, right - side, mmToPt(3), side, side);
    }
}

// The bar is 3.5 mm wide here, and the rest of the badge comes from the block shared by the
// compact styles.
void layModernCompact(LayoutPass &pass)
{
    pass.ctx.surface.fillRect(0, 0, mmToPt(3.5), pass.ctx.pageHeight, accent(pass.ctx));
    layCompactBlock(pass, CompactStyle::Modern);
}

} // namespace

// The layout is handed over and not called: the LayoutPass it draws with, and so the step, is made
// by fitLayout.
BadgePlan planModernPortrait(const BadgeDrawContext &ctx)
{
    return fitLayout(ctx, layModernPortrait);
}

BadgePlan planModernCompact(const BadgeDrawContext &ctx)
{
    return fitLayout(ctx, layModernCompact);
}

void drawModernPortrait(const BadgeDrawContext &ctx)
{
    drawPlan(planModernPortrait(ctx), ctx.surface);
}

void drawModernCompact(const BadgeDrawContext &ctx)
{
    drawPlan(planModernCompact(ctx), ctx.surface);
}

// An id that does not resolve to "modern" gets the classic template. The millimetres serve just to
// choose between compact and portrait, while the modern layouts measure by the page size in ctx,
// so both have to describe the same label.
BadgePlan planBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm)
{
    const bool modern = resolveTemplateId(templateId) == QLatin1String("modern");
    const bool compact = isCompactLabel(widthMm, heightMm);
    if (modern)
        return compact ? planModernCompact(ctx) : planModernPortrait(ctx);
    return compact ? planClassicCompact(ctx) : planClassicPortrait(ctx);
}

// Goes through planBadge, so the badge drawn is the one a caller gets when planning with the same
// arguments.
void drawBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm)
{
    drawPlan(planBadge(ctx, templateId, widthMm, heightMm), ctx.surface);
}

} // namespace lumbra::badge
