#include "badge/templates.h"

#include "badge/compactlayout.h"
#include "badge/layoutkit.h"

#include <algorithm>

namespace lumbra::badge {

using namespace badgefields;

void drawClassicPortrait(const BadgeDrawContext &ctx)
{
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const double width = ctx.pageWidth;
    const double contentWidth = width - mmToPt(10);
    const bool personalized = hasPersonalization(ctx);
    const Rgb accentColour = accent(ctx);
    const auto centred = [&](double elementWidth) { return centerOffset(width, elementWidth); };

    surface.fillRect(0, ctx.pageHeight - mmToPt(2), width, mmToPt(2), accentColour);
    surface.fillRect(0, 0, width, mmToPt(2), accentColour);

    double cursor = ctx.pageHeight - mmToPt(2);

    if (ctx.config.showEventLogo) {
        if (const auto logo = image(ctx, ctx.input.logo.value_or(QString()))) {
            const double h = mmToPt(10);
            const double w = widthAtHeight(*logo, h);
            surface.drawImage(*logo, centred(w), cursor - h, w, h);
            cursor -= mmToPt(13);
        }
    }

    if (!personalized && ctx.config.showProfilePicture) {
        if (const auto picture = image(ctx, text(participant, QStringLiteral("profilePicture")))) {
            const double side = mmToPt(20);
            surface.drawImage(*picture, centred(side), cursor - side, side, side);
            cursor -= mmToPt(24);
        }
    }

    const FittedText name = fitText(surface, displayName(ctx), FontFace::Bold, 18, 10, contentWidth, 2);
    for (const QString &line : name.lines) {
        surface.drawText(line, FontFace::Bold, name.size, centred(surface.textWidth(line, FontFace::Bold, name.size)),
            cursor - name.size, accentColour);
        cursor -= name.size + mmToPt(0.5);
    }

    cursor -= mmToPt(1);

    const QString position = text(participant, QStringLiteral("position"));
    if (!personalized && ctx.config.showPosition && !position.isEmpty()) {
        for (const QString &line : wrapText(surface, position, FontFace::Regular, 11, contentWidth, 2)) {
            surface.drawText(line, FontFace::Regular, 11, centred(surface.textWidth(line, FontFace::Regular, 11)),
                cursor - 11, colour(ctx, TEXT_GREY));
            cursor -= 11 + mmToPt(0.4);
        }
        cursor -= mmToPt(1);
    }

    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        std::optional<EmbeddedImage> logo;
        if (ctx.config.showCompanyLogo)
            logo = image(ctx, text(*comp, QStringLiteral("logo")));
        const double logoHeight = mmToPt(5);
        const double logoWidth = logo ? widthAtHeight(*logo, logoHeight) : 0;
        const QString companyName = ctx.config.showCompanyName ? text(*comp, QStringLiteral("name")) : QString();
        const double gap = logo && !companyName.isEmpty() ? mmToPt(2) : 0;
        const QString shown = truncateText(surface, companyName, FontFace::Bold, 11, contentWidth - logoWidth - gap);
        const double nameWidth = surface.textWidth(shown, FontFace::Bold, 11);
        const double rowHeight = std::max(mmToPt(5), 11.0);
        const double left = centred(logoWidth + gap + nameWidth);
        if (logo)
            surface.drawImage(*logo, left, cursor - rowHeight + (rowHeight - logoHeight) / 2, logoWidth, logoHeight);
        if (!shown.isEmpty())
            surface.drawText(shown, FontFace::Bold, 11, left + logoWidth + gap,
                cursor - rowHeight + (rowHeight - 11) / 2 + 11 * 0.18, colour(ctx, BLACK));
        cursor -= rowHeight + mmToPt(1);
    }

    const QString type = companyTypeText(ctx);
    if (ctx.config.showCompanyType && !type.isEmpty()) {
        const QString shown = truncateText(surface, type, FontFace::Bold, 8, contentWidth);
        surface.drawText(shown, FontFace::Bold, 8, centred(surface.textWidth(shown, FontFace::Bold, 8)), cursor - 8,
            colour(ctx, MUTED_GREY));
        cursor -= 8 + mmToPt(1.5);
    }

    const QString email = text(participant, QStringLiteral("email"));
    if (ctx.config.showEmail && !email.isEmpty()) {
        const QString shown = truncateText(surface, email, FontFace::Regular, 9, contentWidth);
        surface.drawText(shown, FontFace::Regular, 9, centred(surface.textWidth(shown, FontFace::Regular, 9)),
            cursor - 9, colour(ctx, MUTED_GREY));
        cursor -= 9 + mmToPt(1.5);
    }

    if (ctx.config.showEventName || ctx.config.showEventDate) {
        cursor -= mmToPt(1);
        surface.drawLine(mmToPt(5), cursor, width - mmToPt(5), cursor, 0.5, colour(ctx, RULE_GREY));
        cursor -= mmToPt(2);
        if (ctx.config.showEventName && !ctx.eventName.isEmpty()) {
            const QString shown = truncateText(surface, ctx.eventName, FontFace::Regular, 9, contentWidth);
            surface.drawText(shown, FontFace::Regular, 9, centred(surface.textWidth(shown, FontFace::Regular, 9)),
                cursor - 9, colour(ctx, MUTED_GREY));
            cursor -= 9 + mmToPt(0.5);
        }
        if (ctx.config.showEventDate && !ctx.eventDate.isEmpty()) {
            surface.drawText(ctx.eventDate, FontFace::Regular, 9,
                centred(surface.textWidth(ctx.eventDate, FontFace::Regular, 9)), cursor - 9, colour(ctx, LIGHT_GREY));
            cursor -= 9 + mmToPt(1);
        }
    }

    if (!personalized && ctx.config.showQrCode && ctx.qrImage) {
        const double side = mmToPt(15);
        surface.drawImage(*ctx.qrImage, centred(side), mmToPt(4), side, side);
    }
}

void drawClassicCompact(const BadgeDrawContext &ctx)
{
    const Rgb accentColour = accent(ctx);
    ctx.surface.fillRect(0, ctx.pageHeight - mmToPt(1.5), ctx.pageWidth, mmToPt(1.5), accentColour);
    ctx.surface.fillRect(0, 0, ctx.pageWidth, mmToPt(1.5), accentColour);
    drawCompactBlock(ctx, CompactStyle::Classic);
}

} // namespace lumbra::badge
