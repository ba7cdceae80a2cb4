/*
 * Lays a badge out as one vertically centred stack of rows, from the header down to the email,
 * with an optional QR code beside or below it. The first half fits texts and images through the
 * LayoutPass and records a height per row; the second walks a cursor y from the top down and
 * draws. The QR code is settled first because it decides the column width the rows are fitted to.
 * A row of height 0 is absent, both from the gap count and from the drawing.
 */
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

// The lines share one size, so height and baselines follow from that size and the line pitch. No
// lines means no name row.
struct NameRow {
    double size = 0;
    QList<NameLine> lines;
};

NameRow allInColour(const FittedText &fitted, Rgb colour)
{
    NameRow row { fitted.size, {} };
    for (const QString &line : fitted.lines)
        row.lines.append({ line, colour });
    return row;
}

NameRow classicName(LayoutPass &pass, bool withQr, double width)
{
    return allInColour(
        pass.name(displayName(pass.ctx), withQr ? 16 : 20, withQr ? 9.5 : 11, width, 2), accent(pass.ctx));
}

NameRow modernName(LayoutPass &pass, bool withQr, double width)
{
    const BadgeDrawContext &ctx = pass.ctx;
    const double maxSize = withQr ? 15 : 18;
    const double minSize = 9.5;
    if (hasPersonalization(ctx))
        return allInColour(pass.name(displayName(ctx), maxSize, minSize, width, 2), accent(ctx));

    const QString first = text(ctx.input.participant, QStringLiteral("firstName")).trimmed();
    const QString last = text(ctx.input.participant, QStringLiteral("lastName")).trimmed();
    // With one part missing, the other stands alone in the accent colour and may use two lines.
    if (first.isEmpty() || last.isEmpty())
        return allInColour(pass.name(first.isEmpty() ? last : first, maxSize, minSize, width, 2), accent(ctx));

    // One line per part as designed; a fitted part may take more lines to stay whole.
    const FittedText firstFit = pass.name(first, maxSize, minSize, width, 1);
    const FittedText lastFit = pass.name(last, maxSize, minSize, width, 1);
    // Both parts are set at the smaller of their sizes so that the name looks like one: fits of 18
    // and 12 pt give 12 pt for both.
    const double size = std::min(firstFit.size, lastFit.size);
    const auto linesOf = [&](const QString &part, const FittedText &own) {
        if (pass.step.fitting) {
            // Each part is wrapped again at the common size, within the number of lines it had.
            // When that yields nothing its own lines stay; they still fit, because they were
            // broken for a size at least as large.
            const std::optional<QStringList> lines
                = wrapWhole(ctx.surface, part, FontFace::Bold, size, width, int(own.lines.size()), true);
            return lines ? *lines : own.lines;
        }
        const QStringList lines = wrapText(ctx.surface, part, FontFace::Bold, size, width, 1);
        return QStringList { lines.isEmpty() || lines.first().isEmpty() ? part : lines.first() };
    };
    NameRow row { size, {} };
    for (const QString &line : linesOf(first, firstFit))
        row.lines.append({ line, colour(ctx, BLACK) });
    for (const QString &line : linesOf(last, lastFit))
        row.lines.append({ line, accent(ctx) });
    return row;
}

} // namespace

void layCompactBlock(LayoutPass &pass, CompactStyle style)
{
    const BadgeDrawContext &ctx = pass.ctx;
    DrawingSurface &surface = ctx.surface;
    const QJsonObject &participant = ctx.input.participant;
    const bool classic = style == CompactStyle::Classic;
    const bool personalized = hasPersonalization(ctx);

    // The vertical margins are equal: 3 mm each for classic, 2.5 mm for modern. Sideways, classic
    // keeps 3.5 mm on both sides, while modern starts at 6.5 mm and ends 3.5 mm before the right
    // edge.
    const double top = ctx.pageHeight - mmToPt(classic ? 3 : 2.5);
    const double contentHeight = ctx.pageHeight - mmToPt(classic ? 6 : 5);
    const double columnX = mmToPt(classic ? 3.5 : 6.5);
    double columnWidth = ctx.pageWidth - mmToPt(classic ? 7 : 10);
    // Fitted, the rows keep to the content area.
    pass.safeBottom = top - contentHeight;

    // The QR code stands right of the rows, centred on the page height. When that leaves the rows
    // too narrow for the name's widest part, a fitted badge puts it below the rows instead.
    double qrSide = 0;
    double rowsHeight = contentHeight;
    if (!personalized && ctx.config.showQrCode && ctx.qrImage) {
        qrSide = pass.qrSide(std::min(mmToPt(22), contentHeight));
        // Takes off the right margin, the code, a 2.5 mm gap and the column start. A 90 mm wide
        // classic page with a 22 mm code leaves 90 - 3.5 - 22 - 2.5 - 3.5 = 58.5 mm.
        const double besideWidth = ctx.pageWidth - mmToPt(3.5) - qrSide - mmToPt(2.5) - columnX;
        const QStringList nameParts = personalized ? QStringList { displayName(ctx) }
                                                   : QStringList { text(participant, QStringLiteral("firstName")),
                                                         text(participant, QStringLiteral("lastName")) };
        // 9.5 pt is the lower size limit for the name in both styles when there is a QR code, so a
        // part wider than this at 9.5 pt has no room beside it.
        if (qrSide > 0 && pass.step.fitting && besideWidth < widestNamePart(surface, nameParts, 9.5)) {
            // Below the rows, the code is limited to half the content height so that the rows keep
            // space above it. The column stays at full width, and a result of 0 means no code is
            // drawn.
            qrSide = pass.qrSide(std::min({ mmToPt(22), columnWidth, contentHeight / 2 }));
            if (qrSide > 0) {
                const double qrX = classic ? columnX + centerOffset(columnWidth, qrSide) : columnX;
                surface.drawImage(*ctx.qrImage, qrX, top - contentHeight, qrSide, qrSide);
                rowsHeight = contentHeight - qrSide - pass.gap(1.5);
            }
        } else if (qrSide > 0) {
            const double qrX = ctx.pageWidth - mmToPt(3.5) - qrSide;
            surface.drawImage(*ctx.qrImage, qrX, (ctx.pageHeight - qrSide) / 2, qrSide, qrSide);
            columnWidth = besideWidth;
        }
    }
    // True for both placements, so the name gets its smaller size limits even when the code sits
    // below the rows.
    const bool withQr = qrSide > 0;
    const auto rowX
        = [&](double rowWidth) { return classic ? columnX + centerOffset(columnWidth, rowWidth) : columnX; };

    // Header: the event logo, else the event name.
    std::optional<EmbeddedImage> headerLogo;
    if (ctx.config.showEventLogo && pass.shows(FitRow::EventLogo))
        headerLogo = image(ctx, ctx.input.logo.value_or(QString()));
    double headerLogoHeight = pass.imageSide(3.5);
    double headerLogoWidth = headerLogo ? widthAtHeight(*headerLogo, headerLogoHeight) : 0;
    if (headerLogo)
        pass.limitWidth(headerLogoWidth, headerLogoHeight, columnWidth);
    FittedText headerName;
    if (!headerLogo && ctx.config.showEventName && !ctx.eventName.isEmpty() && pass.shows(FitRow::EventName))
        headerName = pass.line(ctx.eventName, FontFace::Regular, 7, columnWidth);
    const QString headerText = headerName.lines.value(0);
    const double headerHeight = headerLogo ? headerLogoHeight : headerText.isEmpty() ? 0 : headerName.size;

    const NameRow name = classic ? classicName(pass, withQr, columnWidth) : modernName(pass, withQr, columnWidth);
    const auto nameLines = name.lines.size();
    // A fitted badge counts the last line's descenders, which the row gap alone may not clear.
    const double nameDepth
        = pass.step.fitting && nameLines > 0 ? inkDepth(name.lines.last().text, FontFace::Bold, name.size) : 0;
    // Two lines at 12 pt with a pitch of 12.5 pt and no depth make 24.5 pt. The drawing loop must
    // move y by the same sum, or the rows below shift.
    double nameHeight = nameLines > 0 ? name.size + nameDepth : 0;
    for (qsizetype i = 1; i < nameLines; ++i)
        nameHeight += pass.linePitch(name.lines[i - 1].text, name.lines[i].text, FontFace::Bold, name.size, 0.5);

    std::optional<EmbeddedImage> companyLogo;
    FittedText companyName;
    double companyLogoWidth = 0, companyLogoHeight = pass.imageSide(4), companyGap = 0;
    const std::optional<QJsonObject> comp = company(ctx);
    if ((ctx.config.showCompanyName || ctx.config.showCompanyLogo) && comp) {
        if (ctx.config.showCompanyLogo && pass.shows(FitRow::CompanyLogo))
            companyLogo = image(ctx, text(*comp, QStringLiteral("logo")));
        companyLogoWidth = companyLogo ? widthAtHeight(*companyLogo, companyLogoHeight) : 0;
        if (companyLogo)
            pass.limitWidth(companyLogoWidth, companyLogoHeight, columnWidth);
        const QString fullName = ctx.config.showCompanyName && pass.shows(FitRow::CompanyName)
            ? text(*comp, QStringLiteral("name"))
            : QString();
        // Fitted, a logo that leaves the name no room for its words gives way to it.
        if (companyLogo && pass.step.fitting && !fullName.isEmpty()
            && !pass.wholeOnOneLine(fullName, FontFace::Bold, 9.5, columnWidth - companyLogoWidth - mmToPt(1.5))) {
            // The width is cleared with the logo because the name's room and the row's left edge
            // are both worked out from it.
            companyLogo.reset();
            companyLogoWidth = 0;
        }
        companyGap = companyLogo && !fullName.isEmpty() ? mmToPt(1.5) : 0;
        companyName
            = pass.line(fullName, FontFace::Bold, 9.5, std::max(0.0, columnWidth - companyLogoWidth - companyGap));
    }
    const QString companyText = companyName.lines.value(0);
    // The logo height counts even when only the name is shown: 11 pt against a text size of 9.5 pt
    // gives an 11 pt row, with the text centred in it.
    const double companyHeight
        = companyLogo || !companyText.isEmpty() ? std::max(companyLogoHeight, companyName.size) : 0;

    const auto secondary = [&](bool shown, const QString &full, FontFace font, double size) {
        return shown && !full.isEmpty() ? pass.line(full, font, size, columnWidth) : FittedText { size, {} };
    };
    const FittedText position = secondary(!personalized && ctx.config.showPosition && pass.shows(FitRow::Position),
        text(participant, QStringLiteral("position")), FontFace::Regular, 8.5);
    const FittedText type = secondary(
        ctx.config.showCompanyType && pass.shows(FitRow::CompanyType), companyTypeText(ctx), FontFace::Bold, 7);
    const FittedText email = secondary(ctx.config.showEmail && pass.shows(FitRow::Email),
        text(participant, QStringLiteral("email")), FontFace::Regular, 7.5);
    const auto heightOf = [](const FittedText &row) { return row.lines.value(0).isEmpty() ? 0.0 : row.size; };

    // Rows are addressed by their index here, in followed() and drawRow(): the name is 1, the
    // company 2, the email 5. Inserting a row means shifting those numbers.
    const double heights[]
        = { headerHeight, nameHeight, companyHeight, heightOf(position), heightOf(type), heightOf(email) };
    int rows = 0;
    double total = 0;
    for (double h : heights) {
        if (h > 0) {
            ++rows;
            total += h;
        }
    }
    // The free height is shared between the gaps and both ends, then clamped. Four rows totalling
    // 80 pt in 100 pt give 20 / 5 = 4 pt, under the upper limit of about 5.1 pt. std::clamp
    // requires pass.gap(0.8) not to exceed that upper limit.
    const double gap = rows <= 1 ? 0 : std::clamp((rowsHeight - total) / (rows + 1), pass.gap(0.8), mmToPt(1.8));
    const double blockHeight = total + std::max(0, rows - 1) * gap;
    // With those numbers and a 4 pt gap the block is 80 + 3 * 4 = 92 pt high and starts 4 pt below
    // the top. A block taller than its space starts at the top.
    double y = top - std::max(0.0, (rowsHeight - blockHeight) / 2);

    // A row is followed by the gap only when a later row is drawn.
    const auto followed = [&](int row) {
        return std::any_of(std::begin(heights) + row + 1, std::end(heights), [](double h) { return h > 0; });
    };

    if (headerHeight > 0) {
        if (headerLogo) {
            surface.drawImage(
                *headerLogo, rowX(headerLogoWidth), y - headerLogoHeight, headerLogoWidth, headerLogoHeight);
        } else {
            surface.drawText(headerText, FontFace::Regular, headerName.size,
                rowX(surface.textWidth(headerText, FontFace::Regular, headerName.size)), y - headerName.size,
                colour(ctx, MUTED_GREY));
        }
        // No check for a later row is needed: a header standing alone has a gap of 0.
        y -= headerHeight + gap;
    }

    if (nameHeight > 0) {
        for (qsizetype i = 0; i < name.lines.size(); ++i) {
            // The previous line already moved y by the font size, so only the rest of the pitch is
            // taken off.
            if (i > 0)
                y -= pass.linePitch(name.lines[i - 1].text, name.lines[i].text, FontFace::Bold, name.size, 0.5)
                    - name.size;
            const NameLine &line = name.lines[i];
            surface.drawText(line.text, FontFace::Bold, name.size,
                rowX(surface.textWidth(line.text, FontFace::Bold, name.size)), y - name.size, line.colour);
            y -= name.size;
        }
        y -= nameDepth;
        if (followed(1))
            y -= gap;
    }

    if (companyHeight > 0) {
        const double size = companyName.size;
        const double nameWidth = surface.textWidth(companyText, FontFace::Bold, size);
        const double left = rowX(companyLogoWidth + companyGap + nameWidth);
        if (companyLogo)
            surface.drawImage(*companyLogo, left, y - companyHeight + (companyHeight - companyLogoHeight) / 2,
                companyLogoWidth, companyLogoHeight);
        // The baseline is lifted by 0.18 of the size above the bottom of the centred text box. A
        // 10 pt text in a 12 pt row sits 1 + 1.8 = 2.8 pt above the row's bottom.
        if (!companyText.isEmpty())
            surface.drawText(companyText, FontFace::Bold, size, left + companyLogoWidth + companyGap,
                y - companyHeight + (companyHeight - size) / 2 + size * 0.18, colour(ctx, BLACK));
        y -= companyHeight;
        if (followed(2))
            y -= gap;
    }

    const auto drawRow = [&](const FittedText &row, FontFace font, Rgb rowColour, int index) {
        const QString shown = row.lines.value(0);
        if (shown.isEmpty())
            return;
        surface.drawText(shown, font, row.size, rowX(surface.textWidth(shown, font, row.size)), y - row.size,
            colour(ctx, rowColour));
        y -= row.size;
        if (followed(index))
            y -= gap;
    };
    drawRow(position, FontFace::Regular, TEXT_GREY, 3);
    drawRow(type, FontFace::Bold, MUTED_GREY, 4);
    drawRow(email, FontFace::Regular, MUTED_GREY, 5);
}

} // namespace lumbra::badge
