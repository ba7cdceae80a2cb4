/*
 * Draws an event card straight from the model's roles onto the view's painter. Painting goes from
 * the frame and focus ring to the picture or its placeholder, then the participants sign at the
 * right edge, and last the text block in the width left between those two. The row height is
 * fixed, which lets the screen size the whole list by multiplying it with the row count.
 */
#include "ui/events/eventcarddelegate.h"

#include "ui/events/eventlistmodel.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/remotepictures.h"

#include <QPainter>
#include <QPainterPath>

namespace lumbra::ui {

namespace {

constexpr int ICON_SIZE = 20;
constexpr int PICTURE_RADIUS = 6;
constexpr int PLACEHOLDER_ICON = 24;

} // namespace

EventCardDelegate::EventCardDelegate(QObject *parent) : QStyledItemDelegate(parent) { }

QSize EventCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height must stay ROW_HEIGHT for all rows: 64 + 2 * 16 + 12 = 108. The events screen
    // fixes the list's height at count * ROW_HEIGHT and turns the list's own scroll bar off, so
    // taller rows would be cut off at the end.
    return { option.rect.width(), ROW_HEIGHT };
}

void EventCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Tokens &tokens = lightTokens();
    const qreal dpr = painter->device()->devicePixelRatioF();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);

    // The view uses the same painter for further rows, so pen, brush, font and render hints are
    // put back by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The gap is taken from the row's foot: 108 - 12 leaves 96 pixels for the card. The further
    // inset of one pixel leaves room for the focus ring.
    const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -GAP)).adjusted(1, 1, -1, -1);
    painter->setPen(QPen(hovered ? tokens.mutedText : tokens.border, 1));
    painter->setBrush(tokens.card);
    // A one-pixel pen is centred on its path, so the half-pixel inset makes the line fill whole
    // pixels instead of blurring over two.
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radius, tokens.radius);
    if (focused) {
        // Two pixels wide and centred on the card's edge, the ring reaches one pixel outside it,
        // which the inset above keeps within the row.
        painter->setPen(QPen(tokens.focusRing, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(0, 0, 0, 0), tokens.radius, tokens.radius);
    }

    const QRect inner = card.toRect().adjusted(PADDING, PADDING, -PADDING, -PADDING);
    const QRect pictureRect(inner.left(), inner.top(), PICTURE_SIZE, PICTURE_SIZE);
    const QString image = index.data(EventListModel::ImageRole).toString();
    const QPixmap picture
        = image.isEmpty() ? QPixmap() : RemotePictures::shared().picture(image, PICTURE_SIZE, PICTURE_RADIUS, dpr);
    // A null picture covers both an event without an address and one whose picture is not at hand.
    // The screen repaints the viewport on pictureArrived, and the picture then replaces the
    // placeholder.
    if (!picture.isNull()) {
        painter->drawPixmap(pictureRect.topLeft(), picture);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(tokens.muted);
        painter->drawRoundedRect(pictureRect, PICTURE_RADIUS, PICTURE_RADIUS);
        const QPixmap calendar = iconPixmap(QStringLiteral("calendar"), tokens.mutedText, PLACEHOLDER_ICON, dpr);
        // QRect::center() rounds down: for a 64-pixel square starting at 0 it is 31. Taking off 24
        // / 2 - 1 = 11 starts the icon at 20 and ends it before 44, leaving 20 pixels on both
        // sides.
        painter->drawPixmap(
            pictureRect.center() - QPoint(PLACEHOLDER_ICON / 2 - 1, PLACEHOLDER_ICON / 2 - 1), calendar);
    }

    const QRect people(inner.right() - ICON_SIZE + 1, inner.center().y() - ICON_SIZE / 2, ICON_SIZE, ICON_SIZE);
    painter->drawPixmap(people.topLeft(), iconPixmap(QStringLiteral("users"), tokens.mutedText, ICON_SIZE, dpr));

    // Name, dates and location stacked and centred on the picture.
    const QRect textRect(pictureRect.right() + 1 + PADDING, inner.top(),
        people.left() - PADDING - (pictureRect.right() + 1 + PADDING), PICTURE_SIZE);
    const QString name = index.data(EventListModel::NameRole).toString();
    const QString dates = index.data(EventListModel::DatesRole).toString();
    const QString location = index.data(EventListModel::LocationRole).toString();

    struct Line {
        QString text;
        QFont font;
        QColor color;
    };
    QList<Line> lines;
    // A record without name and title still gets a first line, so the card does not look broken.
    lines.append({ name.isEmpty() ? QStringLiteral("—") : name, font(TextRole::Heading),
        name.isEmpty() ? tokens.mutedText : tokens.text });
    if (!dates.isEmpty())
        lines.append({ dates, font(TextRole::Body), tokens.mutedText });
    if (!location.isEmpty())
        lines.append({ location, font(TextRole::Hint), tokens.mutedText });

    // The block's height is needed before the first line can be placed, hence two passes over the
    // lines. Line heights of 20, 16 and 14 with two gaps of 2 give 54, so the text starts (64 -
    // 54) / 2 = 5 pixels below the picture's top.
    int height = 0;
    for (const Line &line : lines)
        height += QFontMetrics(line.font).height();
    height += 2 * (int(lines.size()) - 1);
    int y = textRect.top() + (textRect.height() - height) / 2;
    for (const Line &line : lines) {
        const QFontMetrics metrics(line.font);
        painter->setFont(line.font);
        painter->setPen(line.color);
        const QRect lineRect(textRect.left(), y, textRect.width(), metrics.height());
        painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
            metrics.elidedText(line.text, Qt::ElideRight, textRect.width()));
        y += metrics.height() + 2;
    }
    painter->restore();
}

} // namespace lumbra::ui
