/*
 * Lays out the classic badge, with accent bars at the top and bottom, in a portrait and a compact
 * form. The draw functions ask the matching plan function for a plan and replay it with drawPlan;
 * the plan functions hand a layout function to fitLayout. The portrait layout works downwards: a
 * cursor starts under the top bar, and each row draws below it and lowers it by its height and a
 * gap, so the order of the blocks is their order on the badge. A row needs both its config switch
 * and the pass to allow it.
 */
#include "badge/templates.h"

#include "badge/compactlayout.h"
#include "badge/fitrule.h"
#include "badge/layoutkit.h"

#include <algorithm>

namespace lumbra::badge {

using namespace badgefields;

namespace {

void layClassicPortrait(LayoutPass &pass)
{
    const BadgeDrawContext &ctx = pass.ctx;
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const double width = ctx.pageWidth;
    // This leaves 5 mm free on either side, the same margin as the rule above the event rows.
    const double contentWidth = width - mmToPt(10);
    const bool personalized = hasPersonalization(ctx);
    const Rgb accentColour = accent(ctx);
    const auto centred = [&](double elementWidth) { return centerOffset(width, elementWidth); };
    // The cursor is the top of the line, and the baseline lies one text size below it. The cursor
    // itself is not moved; callers lower it after drawing.
    const auto drawCentred = [&](const QString &text, FontFace font, double size, double cursor, Rgb colour) {
        surface.drawText(text, font, size, centred(surface.textWidth(text, font, size)), cursor - size, colour);
    };

    surface.fillRect(0, ctx.pageHeight - mmToPt(2), width, mmToPt(2), accentColour);
    surface.fillRect(0, 0, width, mmToPt(2), accentColour);

    // Coordinates grow upwards, so the rows start at the lower edge of the top bar and subtract
    // from there.
    double cursor = ctx.pageHeight - mmToPt(2);

    if (ctx.config.showEventLogo && pass.shows(FitRow::EventLogo)) {
        if (const auto logo = image(ctx, ctx.input.logo.value_or(QString()))) {
            double h = pass.imageSide(10);
            double w = widthAtHeight(*logo, h);
            // The limit comes before drawing, and the same h then lowers the cursor, so the space
            // spent is the height drawn. Without a logo nothing is spent.
            pass.limitWidth(w, h, contentWidth);
            surface.drawImage(*logo, centred(w), cursor - h, w, h);
            cursor -= h + pass.gap(3);
        }
    }

    // Personalized badges leave out the picture, and further down the position and the QR code.
    if (!personalized && ctx.config.showProfilePicture && pass.shows(FitRow::Picture)) {
        if (const auto picture = image(ctx, text(participant, QStringLiteral("profilePicture")))) {
            const double side = pass.imageSide(20);
            // The picture is drawn as a square whatever its own proportions are.
            surface.drawImage(*picture, centred(side), cursor - side, side, side);
            cursor -= side + pass.gap(4);
        }
    }

    const FittedText name = pass.name(displayName(ctx), 18, 10, contentWidth, 2);
    for (qsizetype i = 0; i < name.lines.size(); ++i) {
        // Accents and missing glyphs reach above the size; fitted, the first line keeps them off
        // whatever is above it.
        if (i == 0 && pass.step.fitting)
            cursor -= std::max(0.0, inkHeight(name.lines[i], FontFace::Bold, name.size) - name.size);
        drawCentred(name.lines[i], FontFace::Bold, name.size, cursor, accentColour);
        // Between two lines the pitch is worked out from both texts; after the last one it is the
        // plain size and a gap.
        cursor -= i + 1 < name.lines.size()
            ? pass.linePitch(name.lines[i], name.lines[i + 1], FontFace::Bold, name.size, 0.5)
            : name.size + pass.gap(0.5);
    }

    cursor -= pass.gap(1);

    const QString position = text(participant, QStringLiteral("position"));
    if (!personalized && ctx.config.showPosition && !position.isEmpty() && pass.shows(FitRow::Position)) {
        const FittedText lines = pass.lines(position, FontFace::Regular, 11, contentWidth, 2);
        for (const QString &line : lines.lines) {
            drawCentred(line, FontFace::Regular, lines.size, cursor, colour(ctx, TEXT_GREY));
            cursor -= lines.size + pass.gap(0.4);
        }
        // This gap closes the block once, on top of the smaller gap after each line.
        cursor -= pass.gap(1);
    }

    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        std::optional<EmbeddedImage> logo;
        if (ctx.config.showCompanyLogo && pass.shows(FitRow::CompanyLogo))
            logo = image(ctx, text(*comp, QStringLiteral("logo")));
        // The height is set even without a logo, because the row height below uses it: a name
        // alone still gets a row as high as a logo would need.
        double logoHeight = pass.imageSide(5);
        double logoWidth = logo ? widthAtHeight(*logo, logoHeight) : 0;
        if (logo)
            pass.limitWidth(logoWidth, logoHeight, contentWidth);
        // A name that is switched off or dropped becomes empty, and the code below tests just for
        // that.
        const QString companyName = ctx.config.showCompanyName && pass.shows(FitRow::CompanyName)
            ? text(*comp, QStringLiteral("name"))
            : QString();
        // Fitted, a logo that leaves the name no room for its words gives way to it.
        if (logo && pass.step.fitting && !companyName.isEmpty()
            && !pass.wholeOnOneLine(companyName, FontFace::Bold, 11, contentWidth - logoWidth - mmToPt(2))) {
            logo.reset();
            // With the width back at 0 the gap also becomes 0, and the name gets the full content
            // width.
            logoWidth = 0;
        }
        const double gap = logo && !companyName.isEmpty() ? mmToPt(2) : 0;
        const FittedText fitted = pass.lineOrTwo(companyName, FontFace::Bold, 11, contentWidth - logoWidth - gap);
        const double size = fitted.size;
        // A name on two lines is centred by itself, with no logo beside it.
        if (fitted.lines.size() > 1) {
            for (const QString &line : fitted.lines) {
                drawCentred(line, FontFace::Bold, size, cursor, colour(ctx, BLACK));
                cursor -= size + pass.gap(0.4);
            }
            cursor -= pass.gap(1);
        } else {
            const QString shown = fitted.lines.value(0);
            const double nameWidth = surface.textWidth(shown, FontFace::Bold, size);
            const double rowHeight = std::max(logoHeight, size);
            // Logo, gap and name are centred as one group; a missing part has width 0 and drops
            // out of the sum.
            const double left = centred(logoWidth + gap + nameWidth);
            if (logo)
                surface.drawImage(
                    *logo, left, cursor - rowHeight + (rowHeight - logoHeight) / 2, logoWidth, logoHeight);
            // Logo and name are each centred vertically in the row, and the baseline is raised by
            // 0.18 of the size. With a logo height of 14 and size 11 the baseline lies 1.5 + 1.98
            // = 3.48 above the bottom of the row.
            if (!shown.isEmpty())
                surface.drawText(shown, FontFace::Bold, size, left + logoWidth + gap,
                    cursor - rowHeight + (rowHeight - size) / 2 + size * 0.18, colour(ctx, BLACK));
            // As designed the row keeps its place even when empty; a fitted badge does not spend it.
            if (!pass.step.fitting || logo || !shown.isEmpty())
                cursor -= rowHeight + pass.gap(1);
        }
    }

    const QString type = companyTypeText(ctx);
    if (ctx.config.showCompanyType && !type.isEmpty() && pass.shows(FitRow::CompanyType)) {
        const FittedText shown = pass.line(type, FontFace::Bold, 8, contentWidth);
        // The value lookup gives an empty string when there is no line, so this cannot read past
        // the list.
        drawCentred(shown.lines.value(0), FontFace::Bold, shown.size, cursor, colour(ctx, MUTED_GREY));
        cursor -= shown.size + pass.gap(1.5);
    }

    const QString email = text(participant, QStringLiteral("email"));
    if (ctx.config.showEmail && !email.isEmpty() && pass.shows(FitRow::Email)) {
        const FittedText shown = pass.line(email, FontFace::Regular, 9, contentWidth);
        drawCentred(shown.lines.value(0), FontFace::Regular, shown.size, cursor, colour(ctx, MUTED_GREY));
        cursor -= shown.size + pass.gap(1.5);
    }

    const bool eventName = ctx.config.showEventName && pass.shows(FitRow::EventName);
    const bool eventDate = ctx.config.showEventDate && pass.shows(FitRow::EventDate);
    // The rule belongs to both event rows and depends on their switches and the pass, not on their
    // texts, so it is drawn even when both texts are empty.
    if (eventName || eventDate) {
        cursor -= pass.gap(1);
        surface.drawLine(mmToPt(5), cursor, width - mmToPt(5), cursor, 0.5, colour(ctx, RULE_GREY));
        cursor -= pass.gap(2);
        if (eventName && !ctx.eventName.isEmpty()) {
            const FittedText shown = pass.line(ctx.eventName, FontFace::Regular, 9, contentWidth);
            drawCentred(shown.lines.value(0), FontFace::Regular, shown.size, cursor, colour(ctx, MUTED_GREY));
            cursor -= shown.size + pass.gap(0.5);
        }
        if (eventDate && !ctx.eventDate.isEmpty()) {
            const FittedText shown = pass.line(ctx.eventDate, FontFace::Regular, 9, contentWidth, false);
            drawCentred(shown.lines.value(0), FontFace::Regular, shown.size, cursor, colour(ctx, LIGHT_GREY));
            cursor -= shown.size + pass.gap(1);
        }
    }

    if (!personalized && ctx.config.showQrCode && ctx.qrImage) {
        // The code stands at a fixed 4 mm from the page edge, 2 mm above the bottom bar, and does
        // not follow the cursor. A side of 0 means there is no code to draw.
        const double side = pass.qrSide(mmToPt(15));
        if (side > 0)
            surface.drawImage(*ctx.qrImage, centred(side), mmToPt(4), side, side);
    }
}

// Draws just the thinner 1.5 mm bars itself, before the content, and leaves the rest to the
// compact block in its classic style.
void layClassicCompact(LayoutPass &pass)
{
    const BadgeDrawContext &ctx = pass.ctx;
    const Rgb accentColour = accent(ctx);
    ctx.surface.fillRect(0, ctx.pageHeight - mmToPt(1.5), ctx.pageWidth, mmToPt(1.5), accentColour);
    ctx.surface.fillRect(0, 0, ctx.pageWidth, mmToPt(1.5), accentColour);
    layCompactBlock(pass, CompactStyle::Classic);
}

} // namespace

BadgePlan planClassicPortrait(const BadgeDrawContext &ctx)
{
    return fitLayout(ctx, layClassicPortrait);
}

BadgePlan planClassicCompact(const BadgeDrawContext &ctx)
{
    return fitLayout(ctx, layClassicCompact);
}

// Planning and drawing share one context, so the finished plan is replayed on that context's own
// surface.
void drawClassicPortrait(const BadgeDrawContext &ctx)
{
    drawPlan(planClassicPortrait(ctx), ctx.surface);
}

void drawClassicCompact(const BadgeDrawContext &ctx)
{
    drawPlan(planClassicCompact(ctx), ctx.surface);
}

} // namespace lumbra::badge
