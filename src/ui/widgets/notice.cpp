/*
 * Draws a tinted, rounded box with an optional sign and a text. The kind picks the default sign
 * and a palette, and the drawing takes its colours from that palette: paintEvent the fill and
 * border, renderIcon the sign's colour. A palette change therefore renders the sign anew, since
 * its pixmap has the colour baked in.
 */
#include "ui/widgets/notice.h"

#include "ui/style/theme.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace lumbra::ui {

namespace {

constexpr int ICON_SIZE = 16;

QString defaultIcon(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::Amber:
        return QStringLiteral("triangle-alert");
    case NoticeKind::Blue:
        return QStringLiteral("info");
    case NoticeKind::Error:
        return QStringLiteral("circle-alert");
    }
    // Reached only by a value outside the enumerators; without a default above, a compiler can
    // warn when a new kind is left out.
    return QStringLiteral("info");
}

// Base: fill, Mid: border, WindowText: text and sign.
QPalette noticePalette(NoticeKind kind, QPalette palette)
{
    const Tokens &t = themeTokens();
    // Amber is the starting point, so a kind without a branch below would look amber.
    QColor fill = t.notice, border = t.noticeBorder, text = t.noticeText;
    if (kind == NoticeKind::Blue) {
        fill = t.banner;
        border = t.bannerBorder;
        text = t.bannerText;
    } else if (kind == NoticeKind::Error) {
        fill = t.error;
        border = t.errorBorder;
        text = t.errorText;
    }
    palette.setColor(QPalette::Base, fill);
    palette.setColor(QPalette::Mid, border);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    return palette;
}

} // namespace

Notice::Notice(NoticeKind kind, QWidget *parent)
    : QFrame(parent), m_kind(kind), m_iconName(defaultIcon(kind)), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("notice"));
    const int unit = themeTokens().spacing;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4 * unit, 3 * unit, 4 * unit, 3 * unit);
    row->setSpacing(3 * unit);
    m_icon->setObjectName(QStringLiteral("noticeIcon"));
    // A 14 px font gives 19.6, rounded to 20; centring then puts the 16 px sign 2 px down, beside
    // the first line of text.
    m_icon->setFixedSize(ICON_SIZE, qRound(ui::font(TextRole::Body).pixelSize() * 1.4));
    m_icon->setAlignment(Qt::AlignCenter);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_text, TextRole::Body);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Comes before renderIcon, which reads WindowText from this palette.
    setPaletteTree(this, noticePalette(kind, palette()));
    renderIcon();
}

void Notice::setText(const QString &text)
{
    m_text->setText(text);
}

QString Notice::text() const
{
    return m_text->text();
}

void Notice::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    renderIcon();
}

void Notice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(palette().color(QPalette::Base));
    const qreal radius = themeTokens().radius;
    // A 1 px pen straddles its path, so the path lies half a pixel inside to keep the border from
    // being cut off. For a radius of 8 the path has 7.5 and the border's outer edge 8.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

void Notice::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Setting a pixmap leaves the palette alone, so this does not trigger itself again.
    if (event->type() == QEvent::PaletteChange)
        renderIcon();
}

void Notice::renderIcon()
{
    // Without a name the label is hidden, and the layout gives its space to the text.
    m_icon->setVisible(!m_iconName.isEmpty());
    if (!m_iconName.isEmpty())
        m_icon->setPixmap(
            iconPixmap(m_iconName, palette().color(QPalette::WindowText), ICON_SIZE, devicePixelRatioF()));
}

} // namespace lumbra::ui
