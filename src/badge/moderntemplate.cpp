#include "badge/templates.h"

#include "badge/compactlayout.h"
#include "badge/layoutkit.h"

#include <algorithm>

namespace lumbra::badge {

using namespace badgefields;

void drawModernPortrait(const BadgeDrawContext &ctx)
{
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const bool personalized = hasPersonalization(ctx);
    const Rgb accentColour = accent(ctx);
    const double left = mmToPt(8);
    const double right = ctx.pageWidth - mmToPt(4);
    const double contentWidth = right - left;

    surface.fillRect(0, 0, mmToPt(4), ctx.pageHeight, accentColour);

    double cursor = ctx.pageHeight - mmToPt(5);

    if (ctx.config.showEventLogo) {
        if (const auto logo = image(ctx, ctx.input.logo.value_or(QString()))) {
            double h = mmToPt(7);
            double w = widthAtHeight(*logo, h);
            const double limit = std::min(contentWidth, mmToPt(35));
            if (w > limit) {
                h *= limit / w;
                w = limit;
            }
            surface.drawImage(*logo, left, cursor - h, w, h);
            cursor -= h + mmToPt(3);
        }
    }

    double nameX = left;
    bool pictureDrawn = false;
    if (!personalized && ctx.config.showProfilePicture) {
        if (const auto picture = image(ctx, text(participant, QStringLiteral("profilePicture")))) {
            const double side = mmToPt(14);
            surface.drawImage(*picture, left, cursor - side, side, side);
            nameX = left + side + mmToPt(3);
            pictureDrawn = true;
        }
    }
    const double nameWidth = right - nameX;

    double nameCursor = cursor;
    const auto drawNameLines = [&](const QStringList &lines, double size, Rgb colour) {
        for (const QString &line : lines) {
            surface.drawText(line, FontFace::Bold, size, nameX, nameCursor - size, colour);
            nameCursor -= size + mmToPt(0.5);
        }
    };
    if (personalized) {
        const FittedText name = fitText(surface, displayName(ctx), FontFace::Bold, 16, 10, nameWidth, 2);
        drawNameLines(name.lines, name.size, accentColour);
    } else {
        const QString first = text(participant, QStringLiteral("firstName"));
        const QString last = text(participant, QStringLiteral("lastName"));
        const double size = std::min(fitText(surface, first, FontFace::Bold, 16, 10, nameWidth, 2).size,
            fitText(surface, last, FontFace::Bold, 16, 10, nameWidth, 2).size);
        drawNameLines(wrapText(surface, first, FontFace::Bold, size, nameWidth, 2), size, colour(ctx, BLACK));
        drawNameLines(wrapText(surface, last, FontFace::Bold, size, nameWidth, 2), size, accentColour);
    }

    cursor = pictureDrawn ? std::min(cursor - mmToPt(14), nameCursor) : nameCursor;

    cursor -= mmToPt(3);
    surface.drawLine(left, cursor, right, cursor, 0.5, colour(ctx, RULE_GREY));
    cursor -= mmToPt(3);

    const QString position = text(participant, QStringLiteral("position"));
    if (!personalized && ctx.config.showPosition && !position.isEmpty()) {
        for (const QString &line : wrapText(surface, position, FontFace::Bold, 11, contentWidth, 2)) {
            surface.drawText(line, FontFace::Bold, 11, left, cursor - 11, colour(ctx, DARK_GREY));
            cursor -= 11 + mmToPt(0.5);
        }
    }

    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        std::optional<EmbeddedImage> logo;
        if (ctx.config.showCompanyLogo)
            logo = image(ctx, text(*comp, QStringLiteral("logo")));
        const double logoHeight = mmToPt(4);
        const double logoWidth = logo ? widthAtHeight(*logo, logoHeight) : 0;
        const QString companyName = ctx.config.showCompanyName ? text(*comp, QStringLiteral("name")) : QString();
        const double gap = logo && !companyName.isEmpty() ? mmToPt(2) : 0;
        const QStringList lines
            = wrapText(surface, companyName, FontFace::Regular, 11, contentWidth - logoWidth - gap, 2);
        const double textHeight = lines.isEmpty() ? 0 : lines.size() * 11 + (lines.size() - 1) * mmToPt(0.3);
        const double rowHeight = std::max(logoHeight, textHeight);
        if (logo)
            surface.drawImage(*logo, left, cursor - rowHeight + (rowHeight - logoHeight) / 2, logoWidth, logoHeight);
        double textY = cursor - (rowHeight - textHeight) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                textY -= mmToPt(0.3);
            textY -= 11;
            surface.drawText(lines[i], FontFace::Regular, 11, left + logoWidth + gap, textY, colour(ctx, TEXT_GREY));
        }
        cursor -= rowHeight + mmToPt(1);
    }

    const QString type = companyTypeText(ctx);
    if (ctx.config.showCompanyType && !type.isEmpty()) {
        surface.drawText(truncateText(surface, type, FontFace::Bold, 8, contentWidth), FontFace::Bold, 8, left,
            cursor - 8, accentColour);
        cursor -= 8 + mmToPt(1.5);
    }

    const QString email = text(participant, QStringLiteral("email"));
    if (ctx.config.showEmail && !email.isEmpty()) {
        surface.drawText(truncateText(surface, email, FontFace::Regular, 9, contentWidth), FontFace::Regular, 9, left,
            cursor - 9, colour(ctx, LIGHT_GREY));
        cursor -= 9 + mmToPt(2);
    }

    if (ctx.config.showEventName || ctx.config.showEventDate) {
        cursor -= mmToPt(1);
        surface.drawLine(left, cursor, right, cursor, 0.5, colour(ctx, RULE_GREY));
        cursor -= mmToPt(2);
        if (ctx.config.showEventName && !ctx.eventName.isEmpty()) {
            for (const QString &line : wrapText(surface, ctx.eventName, FontFace::Bold, 9, contentWidth, 2)) {
                surface.drawText(line, FontFace::Bold, 9, left, cursor - 9, accentColour);
                cursor -= 9 + mmToPt(0.5);
            }
        }
        if (ctx.config.showEventDate && !ctx.eventDate.isEmpty()) {
            surface.drawText(ctx.eventDate, FontFace::Regular, 9, left, cursor - 9, colour(ctx, LIGHT_GREY));
            cursor -= 9 + mmToPt(1);
        }
    }

    if (!personalized && ctx.config.showQrCode && ctx.qrImage) {
        const double side = mmToPt(14);
        surface.drawImage(*ctx.qrImage, right - side, mmToPt(3), side, side);
    }
}

void drawModernCompact(const BadgeDrawContext &ctx)
{
    ctx.surface.fillRect(0, 0, mmToPt(3.5), ctx.pageHeight, accent(ctx));
    drawCompactBlock(ctx, CompactStyle::Modern);
}

void drawBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm)
{
    const bool modern = resolveTemplateId(templateId) == QLatin1String("modern");
    const bool compact = isCompactLabel(widthMm, heightMm);
    if (modern)
        compact ? drawModernCompact(ctx) : drawModernPortrait(ctx);
    else
        compact ? drawClassicCompact(ctx) : drawClassicPortrait(ctx);
}

} // namespace lumbra::badge
