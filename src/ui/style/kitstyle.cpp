/*
 * Paints check boxes, radio buttons and non-editable drop-down boxes from the option's palette and
 * hands the rest to Fusion. Size, geometry and painting have to agree: pixelMetric() reserves the
 * space that indicatorRect() fills, and sizeFromContents() leaves room for the arrow column that
 * subControlRect() cuts off. drawComplexControl() asks subControlRect() for the arrow's place and
 * draws it through drawPrimitive(), so a change to one of these numbers usually needs a change in
 * its partners.
 */
#include "ui/style/kitstyle.h"

#include <QComboBox>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>

namespace lumbra::ui {

namespace {

// Both the size reported to layouts and the upper limit of the painted size.
constexpr int INDICATOR = 16;

QRectF indicatorRect(const QRect &rect)
{
    // Largest centred square up to 16 px: in a 20 x 30 rect it is 16 px wide, offset by 2 and 7. A
    // 12 x 12 rect gives 12, so the mark shrinks instead of spilling over.
    const qreal side = qMin(qMin(rect.width(), rect.height()), INDICATOR);
    return QRectF(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side, side);
}

} // namespace

// The proxy takes ownership of the Fusion style created here.
KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

void KitStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const QPalette &pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    // Partly checked counts as on, so it gets the filled box too; the mark inside tells the two
    // states apart.
    const bool on = option->state & (State_On | State_NoChange);
    switch (element) {
    case PE_FrameFocusRect:
        return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck: {
        // Half a pixel in on each side puts the 1 px outline on whole pixels: a 16 px square
        // becomes a 15 px path whose stroke still fills 16 px.
        const QRectF box = indicatorRect(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        // Opacity, pen and brush belong to the caller's painter, so each branch that changes them
        // restores them before it returns.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(enabled ? 1.0 : 0.5);
        // The hover colour applies to an unchecked box only; a checked one keeps the highlight
        // colour.
        painter->setPen(QPen(
            pal.color(on ? QPalette::Highlight : (option->state & State_MouseOver ? QPalette::Dark : QPalette::Mid)),
            1));
        painter->setBrush(pal.color(on ? QPalette::Highlight : QPalette::Base));
        painter->drawRoundedRect(box, 4, 4);
        if (on) {
            QPen mark(pal.color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(mark);
            const qreal s = box.width();
            // Tested before the tick because both states arrive here as on. The dash leaves 28 %
            // free at each end, so it spans 44 % of the box.
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + s * 0.28, box.center().y()),
                    QPointF(box.right() - s * 0.28, box.center().y()));
            } else {
                QPainterPath tick;
                // Fractions of the side keep the tick's shape at smaller sizes. For a 15 px path
                // the points are (3.75, 7.8), (6.45, 10.5) and (11.4, 4.8) from the top left
                // corner.
                tick.moveTo(box.left() + s * 0.25, box.top() + s * 0.52);
                tick.lineTo(box.left() + s * 0.43, box.top() + s * 0.7);
                tick.lineTo(box.left() + s * 0.76, box.top() + s * 0.32);
                // drawPath() also fills with the current brush, which still holds the box colour;
                // only the stroke is wanted.
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(tick);
            }
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        const QRectF circle = indicatorRect(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setOpacity(enabled ? 1.0 : 0.5);
        painter->setPen(QPen(pal.color(on ? QPalette::Highlight : QPalette::Mid), 1));
        painter->setBrush(pal.color(QPalette::Base));
        painter->drawEllipse(circle);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color(QPalette::Highlight));
            // On a 15 px circle the inset is 4.2 px, which leaves a dot of 6.6 px.
            const qreal inset = circle.width() * 0.28;
            painter->drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        }
        painter->restore();
        return;
    }
    case PE_IndicatorArrowDown: {
        const QPointF c = QRectF(option->rect).center();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::PlaceholderText), 1.6,
            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A chevron 8 px wide and 4 px high around the centre; its size does not depend on the
        // rect.
        const QPointF points[] = { c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2) };
        painter->drawPolyline(points, 3);
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void KitStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    // The cast gives null for an option of another type. Editable boxes stay with Fusion here and
    // in subControlRect(), so both tests must change together.
    if (control != CC_ComboBox || !combo || combo->editable) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // A field-like box with a chevron, as the text fields look.
    const QPalette &pal = option->palette;
    const bool enabled = option->state & State_Enabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Base);
    // Hover changes the fill only while the box is enabled, so a disabled box does not react to
    // the mouse.
    if (enabled && (option->state & State_MouseOver))
        fill = pal.color(QPalette::Midlight);
    painter->setBrush(fill);
    const bool focused = option->state & State_HasFocus;
    painter->setPen(QPen(pal.color(focused ? QPalette::Highlight : QPalette::Mid), 1));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    painter->restore();
    // Copies just the base part of the option, which holds the state and palette that the arrow
    // needs; the rect is then narrowed to the arrow column.
    QStyleOption arrow(*option);
    arrow.rect = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
}

QRect KitStyle::subControlRect(
    ComplexControl control, const QStyleOptionComplex *option, SubControl sub, const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (control == CC_ComboBox && combo && !combo->editable) {
        const QRect r = option->rect;
        const int arrow = 28;
        switch (sub) {
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence the + 1. In a box 200 px wide at x =
            // 0 the arrow takes 172 to 199 and the text field 10 to 171, so they meet without
            // overlap.
            return QRect(r.right() - arrow + 1, r.top(), arrow, r.height());
        case SC_ComboBoxEditField:
            return QRect(r.left() + 10, r.top() + 1, r.width() - arrow - 10, r.height() - 2);
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return r;
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize KitStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &contents, const QWidget *widget) const
{
    if (type == CT_ComboBox) {
        const bool compact = widget && widget->property("compact").toBool();
        // The 28 is the arrow column; the 18 covers the 10 px before the text and 8 px to spare.
        // Contents of 100 x 17 give 146 x 36, or 146 x 28 when compact, and taller contents still
        // grow the box.
        return QSize(contents.width() + 18 + 28, qMax(contents.height() + 8, compact ? 28 : 36));
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

int KitStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const
{
    // The list draws its own border; the pop-up's frame around it would be a second one.
    if (hint == SH_ComboBox_PopupFrameStyle)
        return QFrame::NoFrame;
    return QProxyStyle::styleHint(hint, option, widget, data);
}

void KitStyle::polish(QWidget *widget)
{
    // Polishing can happen repeatedly, as a changed text role or tone triggers it. The type check
    // below keeps a delegate that is already styled, and the combo box as parent deletes the new
    // one.
    QProxyStyle::polish(widget);
    // Drop-down lists paint their rows through the style sheet (height, padding, rounded hover) only
    // with a styled delegate; Qt's own combo delegates ignore it.
    if (auto *combo = qobject_cast<QComboBox *>(widget);
        combo && !qobject_cast<QStyledItemDelegate *>(combo->itemDelegate()))
        combo->setItemDelegate(new QStyledItemDelegate(combo));
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // Must equal the size indicatorRect() paints, or layouts would reserve too much or too little
    // room.
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return INDICATOR;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 8;
    case PM_ButtonIconSize:
    case PM_SmallIconSize:
        return 16;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace lumbra::ui
