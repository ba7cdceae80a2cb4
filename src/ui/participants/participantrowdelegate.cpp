/*
 * Paints a participant row of fixed height by hand: background and selection ring first, then the
 * avatar, the print button, the chips and the text. Layout runs from both sides: the avatar fixes
 * the left edge of the text, while the button and each chip push the right edge further left, and
 * the name and second line are elided to what remains. Hover and the chosen entry are state set
 * from outside and merely read while painting. The button's rectangle and the texts come from
 * static functions, so other code can use the same geometry and wording.
 */
#include "ui/participants/participantrowdelegate.h"

#include "records/records.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/printtexts.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/remotepictures.h"

#include <QPainter>
#include <QPainterPath>

namespace lumbra::ui {

namespace {

constexpr int PADDING = 16;
constexpr int GAP = 12;
constexpr int BUTTON = 32;

// Used both to measure and to draw the name, so that the elided width fits what is painted.
QFont nameFont()
{
    QFont font = ui::font(TextRole::Body);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ParticipantRowDelegate::ParticipantRowDelegate(Translator tr, QObject *parent) : QStyledItemDelegate(parent), m_tr(tr)
{
}

// Only stores the state; a repaint is up to the caller. The button's flag counts solely for the
// hovered row.
void ParticipantRowDelegate::setHover(int row, bool overPrint)
{
    m_hoverRow = row;
    m_hoverPrint = overPrint;
}

// QRect's right() and center() refer to pixels inside the rectangle, hence the + 1. In a row of
// 400 by 64 at the origin, x is 399 - 16 - 32 + 1 = 352 and y is 31 - 16 + 1 = 16, which leaves 16
// pixels to the right, above and below.
QRect ParticipantRowDelegate::printButtonRect(const QRect &row)
{
    return QRect(row.right() - PADDING - BUTTON + 1, row.center().y() - BUTTON / 2 + 1, BUTTON, BUTTON);
}

QString ParticipantRowDelegate::secondLine(const BadgeEntry &entry, const Translator &tr)
{
    // A ticket made out to someone else names the participant it belongs to, instead of a position
    // and company.
    if (entry.personalization)
        return tr(QStringLiteral("participants.ticketOf"),
            { { QStringLiteral("name"), isolated(records::fullName(entry.participant)) } });
    // Empty parts are skipped, so the bullet stands only between two texts and an entry with
    // neither gives an empty line, which paint() leaves out.
    QStringList parts;
    for (const QString &part :
        { records::participantPosition(entry.participant), records::companyName(entry.participant) })
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral(" • "));
}

QSize ParticipantRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return { option.rect.width(), ROW_HEIGHT };
}

// The last print's failure or unknown outcome hides an earlier success, so the chip does not claim
// a good print when the newest one is in doubt. Without any of the three the text is empty and no
// chip is drawn.
QString ParticipantRowDelegate::printChipText(const PrintMark &mark, const Translator &tr, const QDateTime &now)
{
    if (mark.lastFailed())
        return tr(QStringLiteral("prints.failedChip"));
    // The program ended while it printed, or QZ Tray fell silent: it may have printed.
    if (mark.lastOutcome() == storage::PrintOutcome::Unknown)
        return tr(QStringLiteral("prints.outcomeUnknown"));
    if (const std::optional<MarkedPrint> last = mark.lastSuccess())
        return tr(
            QStringLiteral("prints.printedChip"), { { QStringLiteral("time"), printTimeText(last->timeMs, now) } });
    return {};
}

// Returns the left edge of what it drew, from which the caller subtracts GAP for the next item.
int ParticipantRowDelegate::paintPrintChip(
    QPainter *painter, const PrintMark &mark, const QRect &row, int right, qreal dpr) const
{
    const QString text = printChipText(mark, m_tr, QDateTime::currentDateTime());
    // Cancels the caller's subtraction: with right at 340 this returns 352, and the text edge is
    // 340 again, so no gap is left for a missing chip.
    if (text.isEmpty())
        return right + GAP;
    const Tokens &tokens = themeTokens();
    const bool failed = mark.lastFailed();
    const bool unknown = mark.lastOutcome() == storage::PrintOutcome::Unknown;
    const QColor ink = failed ? tokens.destructive : unknown ? tokens.noticeText : tokens.mutedText;
    QColor fill = failed ? tokens.destructive : unknown ? tokens.notice : tokens.muted.darker(104);
    // The fill has the same colour as the ink, so it is thinned to a tenth to keep the text
    // readable.
    if (failed)
        fill.setAlphaF(0.1);
    const QFont chipFont = ui::font(TextRole::Hint);
    // Padding 8, icon 12, space 4 and padding 8 around the text: a text of 60 pixels makes a chip
    // of 92. The text rectangle below repeats these numbers and must change with them.
    const int width = QFontMetrics(chipFont).horizontalAdvance(text) + 8 + 12 + 4 + 8;
    const QRect chip(right - width, row.center().y() - 11 + 1, width, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(chip, 11, 11);
    painter->drawPixmap(chip.left() + 8, chip.center().y() - 5,
        iconPixmap(failed ? QStringLiteral("circle-x")
                : unknown ? QStringLiteral("circle-alert")
                          : QStringLiteral("check"),
            failed || unknown ? ink : tokens.success, 12, dpr));
    painter->setFont(chipFont);
    painter->setPen(ink);
    painter->drawText(chip.adjusted(8 + 12 + 4, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    return chip.left();
}

void ParticipantRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the view has to show a ParticipantListModel directly, as a proxy
    // model in between would make it invalid.
    const auto *model = static_cast<const ParticipantListModel *>(index.model());
    const BadgeEntry &entry = model->entryAt(index.row());
    const Tokens &tokens = themeTokens();
    const qreal dpr = painter->device()->devicePixelRatioF();
    const QRect row = option.rect;
    const bool hovered = index.row() == m_hoverRow;
    // The chosen entry, and the keyboard's current row while the list has the focus.
    const bool selected = sameId(entry.key, m_selectedKey) || option.state.testFlag(QStyle::State_HasFocus);

    // The view uses one painter for many rows, so pen, brush, font and hints are put back at the
    // end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(row, hovered ? tokens.muted : tokens.card);
    painter->setPen(QPen(tokens.border, 1));
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    if (selected) {
        painter->setPen(QPen(tokens.focusRing, 2));
        painter->setBrush(Qt::NoBrush);
        // Drawn inside the row by 2 pixels, so that the pen of width 2 does not spill into the
        // neighbouring rows.
        painter->drawRoundedRect(QRectF(row).adjusted(2, 2, -2, -2), tokens.radius - 2, tokens.radius - 2);
    }

    // Avatar: the picture only for the participant's own badge; a ticket made out to someone else
    // shows that person's initials.
    const QRect avatar(row.left() + PADDING, row.center().y() - AVATAR / 2 + 1, AVATAR, AVATAR);
    QPixmap picture;
    const QString pictureUrl = records::profilePicture(entry.participant);
    if (!entry.personalization && !pictureUrl.isEmpty())
        picture = RemotePictures::shared().picture(pictureUrl, AVATAR, AVATAR / 2, dpr);
    // A null picture, for whatever reason, falls back to the initials, so the circle is never
    // empty.
    if (!picture.isNull()) {
        painter->drawPixmap(avatar, picture);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tokens.muted.darker(104));
        painter->drawEllipse(avatar);
        QFont initialsFont = ui::font(TextRole::Hint);
        initialsFont.setWeight(QFont::DemiBold);
        painter->setFont(initialsFont);
        painter->setPen(tokens.mutedText);
        painter->drawText(avatar, Qt::AlignCenter, entryInitials(entry));
    }

    // The print button and, before it, the ticket chip.
    const QRect button = printButtonRect(row);
    const bool overPrint = hovered && m_hoverPrint;
    painter->setPen(QPen(overPrint ? tokens.mutedText : tokens.border, 1));
    painter->setBrush(overPrint ? tokens.muted : tokens.card);
    // Moved in by half a pixel, so that the antialiased line of width 1 covers whole pixels
    // instead of blurring over two.
    painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radius - 2, tokens.radius - 2);
    painter->drawPixmap(
        button.center().x() - 7, button.center().y() - 7, iconPixmap(QStringLiteral("printer"), tokens.text, 16, dpr));

    // The right edge left for the text; each chip below moves it further left. With the button at
    // 352 it starts at 340.
    int textRight = button.left() - GAP;
    if (const PrintMark *mark = model->markAt(index.row()))
        textRight = paintPrintChip(painter, *mark, row, textRight, dpr) - GAP;
    if (entry.ticketCount > 1) {
        const QFont chipFont = ui::font(TextRole::Hint);
        const QString chipText = m_tr(QStringLiteral("participants.ticketOfCount"),
            { { QStringLiteral("index"), entry.ticketIndex }, { QStringLiteral("total"), entry.ticketCount } });
        // Icon 12, space 4 and twice the padding of 8, the same measures as in the print chip.
        const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chipText) + 12 + 4 + 16;
        const QRect chip(textRight - chipWidth, row.center().y() - 11 + 1, chipWidth, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(tokens.muted.darker(104));
        painter->drawRoundedRect(chip, 11, 11);
        painter->drawPixmap(
            chip.left() + 8, chip.center().y() - 5, iconPixmap(QStringLiteral("ticket"), tokens.mutedText, 12, dpr));
        painter->setFont(chipFont);
        painter->setPen(tokens.mutedText);
        painter->drawText(chip.adjusted(8 + 12 + 4, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, chipText);
        textRight = chip.left() - GAP;
    }

    const int textLeft = avatar.right() + 1 + GAP;
    // Chips in a narrow row can reach past the avatar; the width is then 0 and not negative.
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont name = nameFont();
    const QFont hint = ui::font(TextRole::Hint);
    const QFontMetrics nameMetrics(name);
    const QFontMetrics hintMetrics(hint);
    const QString second = secondLine(entry, m_tr);
    // Name and second line are centred as one block, and a name alone is centred by itself. With
    // heights of 20 and 16 the block is 38; in a row of 64 at the origin y becomes 31 + 1 - 19 =
    // 13, with 13 pixels left below as well.
    const int blockHeight = nameMetrics.height() + (second.isEmpty() ? 0 : 2 + hintMetrics.height());
    int y = row.center().y() + 1 - blockHeight / 2;
    painter->setFont(name);
    painter->setPen(tokens.text);
    painter->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(entry.displayName, Qt::ElideRight, textWidth));
    if (!second.isEmpty()) {
        y += nameMetrics.height() + 2;
        painter->setFont(hint);
        painter->setPen(tokens.mutedText);
        painter->drawText(QRect(textLeft, y, textWidth, hintMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            hintMetrics.elidedText(second, Qt::ElideRight, textWidth));
    }
    painter->restore();
}

} // namespace lumbra::ui
