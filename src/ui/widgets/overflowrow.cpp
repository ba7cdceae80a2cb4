/*
 * Lays out a right-aligned row and moves buttons into a menu when the row gets too narrow. Layout
 * requests and resizes reach event, which calls arrange; that compares the size hints with the
 * width, hides or shows buttons, and records in m_overflowed which ones the row itself has hidden.
 * sizeHint and arrange use this record to tell them from widgets hidden by the caller, and a click
 * on the menu button has fillMenu build the menu from it.
 */
#include "ui/widgets/overflowrow.h"

#include "ui/widgets/buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

namespace lumbra::ui {

OverflowRow::OverflowRow(QWidget *parent)
    : QWidget(parent), m_row(new QHBoxLayout(this)), m_more(new IconButton(QStringLiteral("ellipsis"), this)),
      m_menu(new QMenu(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    m_row->addStretch(1);
    m_row->addWidget(m_more, 0, Qt::AlignVCenter);
    m_more->setObjectName(QStringLiteral("moreActionsButton"));
    m_more->hide();
    m_menu->setObjectName(QStringLiteral("moreActionsMenu"));
    // Opened by hand: a tool button's own menu would add an arrow beside the sign.
    connect(m_more, &QToolButton::clicked, this, [this] {
        // Filled first, because the position depends on the menu's width: a 180 px menu under a 32
        // px button starts at x = -148, so their right edges meet.
        fillMenu();
        m_menu->popup(m_more->mapToGlobal(QPoint(m_more->width() - m_menu->sizeHint().width(), m_more->height())));
    });
    // Never a reason for a wider window: what does not fit goes into the menu.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// The lists keep plain pointers and nothing here removes them, so a widget must live as long as
// the row is in use.
void OverflowRow::addFixed(QWidget *widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
    m_widgets.append(widget);
}

void OverflowRow::addOverflowing(QPushButton *button)
{
    // The menu button stands after the last button that may overflow.
    m_row->insertWidget(m_row->indexOf(m_more), button, 0, Qt::AlignVCenter);
    m_widgets.append(button);
    m_overflowing.append(button);
}

void OverflowRow::setMoreLabel(const QString &label)
{
    m_more->setLabel(label);
}

QList<QPushButton *> OverflowRow::overflowed() const
{
    return m_overflowed;
}

// Counts the overflowed buttons too, so the hint stays that of the full row instead of shrinking
// as buttons leave.
QSize OverflowRow::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QWidget *widget : m_widgets) {
        if (widget->isHidden() && !m_overflowed.contains(widget))
            continue;
        width += widget->sizeHint().width() + m_row->spacing();
        height = std::max(height, widget->sizeHint().height());
    }
    return { std::max(0, width - m_row->spacing()), std::max(height, m_more->sizeHint().height()) };
}

bool OverflowRow::event(QEvent *event)
{
    // A text that changed its button's width asks for a new layout; so does a new width.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        arrange();
    return QWidget::event(event);
}

// With 8 px spacing, three overflowing buttons of 100 px need 316. In a width of 300, a menu
// button of 32 raises that to 356; taking out the first button leaves 248, which fits, so only
// that one goes.
void OverflowRow::arrange()
{
    // Showing or hiding a child may lead back here through event; a nested pass must not work on a
    // half-updated set.
    if (m_arranging)
        return;
    m_arranging = true;
    const int spacing = m_row->spacing();
    int needed = 0;
    for (QWidget *widget : std::as_const(m_widgets))
        if (!widget->isHidden() || m_overflowed.contains(widget))
            needed += widget->sizeHint().width() + spacing;
    needed -= spacing;
    QList<QPushButton *> overflowed;
    if (needed > width()) {
        needed += spacing + m_more->sizeHint().width();
        for (QPushButton *button : std::as_const(m_overflowing)) {
            if (needed <= width())
                break;
            // Hidden by the caller: it was not counted in needed and must not turn up in the menu.
            if (button->isHidden() && !m_overflowed.contains(button))
                continue;
            overflowed.append(button);
            needed -= button->sizeHint().width() + spacing;
        }
    }
    if (overflowed != m_overflowed) {
        // m_overflowed still holds the old set here: a button that was in it and now fits is
        // shown, a newly overflowing one is hidden.
        for (QPushButton *button : std::as_const(m_overflowing))
            if (m_overflowed.contains(button) != overflowed.contains(button))
                button->setVisible(m_overflowed.contains(button));
        m_overflowed = overflowed;
        m_more->setVisible(!m_overflowed.isEmpty());
    }
    m_arranging = false;
}

void OverflowRow::fillMenu()
{
    // Built anew at each opening, so texts, signs and enabled states are those of the moment.
    m_menu->clear();
    for (QPushButton *button : std::as_const(m_overflowed)) {
        QAction *action = m_menu->addAction(button->icon(), button->text());
        action->setEnabled(button->isEnabled());
        action->setToolTip(button->toolTip());
        // The hidden button itself is clicked, so its own handlers run; as the receiver, it also
        // ends the connection when destroyed.
        connect(action, &QAction::triggered, button, &QPushButton::click);
    }
}

} // namespace lumbra::ui
