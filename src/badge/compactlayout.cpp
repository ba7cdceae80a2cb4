#include "badge/compactlayout.h"

#include "badge/layoutkit.h"

#include <algorithm>

namespace lumbra::badge {

using namespace badgefields;

namespace {

struct NameLine {
    QString text;
    Rgb colour;
};

struct NameRow {
    double size = 0;
    QList<NameLine> lines;
};

NameRow classicName(const BadgeDrawContext &ctx, bool withQr, double width)
{
    const FittedText fitted
        = fitText(ctx.surface, displayName(ctx), FontFace::Bold, withQr ? 16 : 20, withQr ? 9.5 : 11, width, 2);
    NameRow row { fitted.size, {} };
    for (const QString &line : fitted.lines)
        row.lines.append({ line, accent(ctx) });
    return row;
}

NameRow modernName(const BadgeDrawContext &ctx, bool withQr, double width)
{
    const double maxSize = withQr ? 15 : 18;
    const double minSize = 9.5;
    const auto allAccent = [&](const QString &text) {
        const FittedText fitted = fitText(ctx.surface, text, FontFace::Bold, maxSize, minSize, width, 2);
        NameRow row { fitted.size, {} };
        for (const QString &line : fitted.lines)
            row.lines.append({ line, accent(ctx) });
        return row;
    };
    if (hasPersonalization(ctx))
        return allAccent(displayName(ctx));

    const QString first = text(ctx.input.participant, QStringLiteral("firstName")).trimmed();
    const QString last = text(ctx.input.participant, QStringLiteral("lastName")).trimmed();
    if (first.isEmpty() || last.isEmpty())
        return allAccent(first.isEmpty() ? last : first);

    const double size = std::min(fitText(ctx.surface, first, FontFace::Bold, maxSize, minSize, width, 1).size,
        fitText(ctx.surface, last, FontFace::Bold, maxSize, minSize, width, 1).size);
    const auto singleLine = [&](const QString &part) {
        const QStringList lines = wrapText(ctx.surface, part, FontFace::Bold, size, width, 1);
        return lines.isEmpty() || lines.first().isEmpty() ? part : lines.first();
    };
    return { size, { { singleLine(first), colour(ctx, BLACK) }, { singleLine(last), accent(ctx) } } };
}

} // namespace

void drawCompactBlock(const BadgeDrawContext &ctx, CompactStyle style)
{
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const bool classic = style == CompactStyle::Classic;
    const bool personalized = hasPersonalization(ctx);

    const double top = ctx.pageHeight - mmToPt(classic ? 3 : 2.5);
    const double contentHeight = ctx.pageHeight - mmToPt(classic ? 6 : 5);
    const double columnX = mmToPt(classic ? 3.5 : 6.5);
    double columnWidth = ctx.pageWidth - mmToPt(classic ? 7 : 10);

    const bool withQr = !personalized && ctx.config.showQrCode && ctx.qrImage;
    if (withQr) {
        const double side = std::min(mmToPt(22), contentHeight);
        const double qrX = ctx.pageWidth - mmToPt(3.5) - side;
        surface.drawImage(*ctx.qrImage, qrX, (ctx.pageHeight - side) / 2, side, side);
        columnWidth = qrX - mmToPt(2.5) - columnX;
    }
    const auto rowX
        = [&](double rowWidth) { return classic ? columnX + centerOffset(columnWidth, rowWidth) : columnX; };

    // Header: the event logo, else the event name.
    std::optional<EmbeddedImage> headerLogo;
    if (ctx.config.showEventLogo)
        headerLogo = image(ctx, ctx.input.logo.value_or(QString()));
    QString headerName;
    if (!headerLogo && ctx.config.showEventName && !ctx.eventName.isEmpty())
        headerName = truncateText(surface, ctx.eventName, FontFace::Regular, 7, columnWidth);
    const double headerHeight = headerLogo ? mmToPt(3.5) : headerName.isEmpty() ? 0 : 7;

    const NameRow name = classic ? classicName(ctx, withQr, columnWidth) : modernName(ctx, withQr, columnWidth);
    const double nameHeight = name.lines.size() * name.size + (name.lines.size() == 2 ? mmToPt(0.5) : 0);

    std::optional<EmbeddedImage> companyLogo;
    QString companyName;
    double companyLogoWidth = 0, companyGap = 0;
    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        if (ctx.config.showCompanyLogo)
            companyLogo = image(ctx, text(*comp, QStringLiteral("logo")));
        companyLogoWidth = companyLogo ? widthAtHeight(*companyLogo, mmToPt(4)) : 0;
        const QString fullName = ctx.config.showCompanyName ? text(*comp, QStringLiteral("name")) : QString();
        companyGap = companyLogo && !fullName.isEmpty() ? mmToPt(1.5) : 0;
        companyName = truncateText(
            surface, fullName, FontFace::Bold, 9.5, std::max(0.0, columnWidth - companyLogoWidth - companyGap));
    }
    const double companyHeight = companyLogo || !companyName.isEmpty() ? std::max(mmToPt(4), 9.5) : 0;

    const QString positionText = text(participant, QStringLiteral("position"));
    QString position;
    if (!personalized && ctx.config.showPosition && !positionText.isEmpty())
        position = truncateText(surface, positionText, FontFace::Regular, 8.5, columnWidth);
    const double positionHeight = position.isEmpty() ? 0 : 8.5;

    const QString typeText = companyTypeText(ctx);
    QString type;
    if (ctx.config.showCompanyType && !typeText.isEmpty())
        type = truncateText(surface, typeText, FontFace::Bold, 7, columnWidth);
    const double typeHeight = type.isEmpty() ? 0 : 7;

    const QString emailText = text(participant, QStringLiteral("email"));
    QString email;
    if (ctx.config.showEmail && !emailText.isEmpty())
        email = truncateText(surface, emailText, FontFace::Regular, 7.5, columnWidth);
    const double emailHeight = email.isEmpty() ? 0 : 7.5;

    const double heights[] = { headerHeight, nameHeight, companyHeight, positionHeight, typeHeight, emailHeight };
    int rows = 0;
    double total = 0;
    for (double h : heights) {
        if (h > 0) {
            ++rows;
            total += h;
        }
    }
    const double gap = rows <= 1 ? 0 : std::clamp((contentHeight - total) / (rows + 1), mmToPt(0.8), mmToPt(1.8));
    const double blockHeight = total + std::max(0, rows - 1) * gap;
    double y = top - std::max(0.0, (contentHeight - blockHeight) / 2);

    // A row is followed by the gap only when a later row is drawn.
    const auto followed = [&](int row) {
        return std::any_of(std::begin(heights) + row + 1, std::end(heights), [](double h) { return h > 0; });
    };

    if (headerHeight > 0) {
        if (headerLogo) {
            const double w = widthAtHeight(*headerLogo, mmToPt(3.5));
            surface.drawImage(*headerLogo, rowX(w), y - mmToPt(3.5), w, mmToPt(3.5));
        } else {
            surface.drawText(headerName, FontFace::Regular, 7,
                rowX(surface.textWidth(headerName, FontFace::Regular, 7)), y - 7, colour(ctx, MUTED_GREY));
        }
        y -= headerHeight + gap;
    }

    if (nameHeight > 0) {
        for (qsizetype i = 0; i < name.lines.size(); ++i) {
            if (i > 0)
                y -= mmToPt(0.5);
            const NameLine &line = name.lines[i];
            surface.drawText(line.text, FontFace::Bold, name.size,
                rowX(surface.textWidth(line.text, FontFace::Bold, name.size)), y - name.size, line.colour);
            y -= name.size;
        }
        if (followed(1))
            y -= gap;
    }

    if (companyHeight > 0) {
        const double nameWidth = surface.textWidth(companyName, FontFace::Bold, 9.5);
        const double left = rowX(companyLogoWidth + companyGap + nameWidth);
        if (companyLogo)
            surface.drawImage(
                *companyLogo, left, y - companyHeight + (companyHeight - mmToPt(4)) / 2, companyLogoWidth, mmToPt(4));
        if (!companyName.isEmpty())
            surface.drawText(companyName, FontFace::Bold, 9.5, left + companyLogoWidth + companyGap,
                y - companyHeight + (companyHeight - 9.5) / 2 + 9.5 * 0.18, colour(ctx, BLACK));
        y -= companyHeight;
        if (followed(2))
            y -= gap;
    }

    if (positionHeight > 0) {
        surface.drawText(position, FontFace::Regular, 8.5, rowX(surface.textWidth(position, FontFace::Regular, 8.5)),
            y - 8.5, colour(ctx, TEXT_GREY));
        y -= 8.5;
        if (followed(3))
            y -= gap;
    }

    if (typeHeight > 0) {
        surface.drawText(
            type, FontFace::Bold, 7, rowX(surface.textWidth(type, FontFace::Bold, 7)), y - 7, colour(ctx, MUTED_GREY));
        y -= 7;
        if (followed(4))
            y -= gap;
    }

    if (emailHeight > 0)
        surface.drawText(email, FontFace::Regular, 7.5, rowX(surface.textWidth(email, FontFace::Regular, 7.5)), y - 7.5,
            colour(ctx, MUTED_GREY));
}

} // namespace lumbra::badge
