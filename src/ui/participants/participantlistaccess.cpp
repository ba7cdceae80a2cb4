/*
 * Adds keyboard control, spoken texts and overlays to the participants list from outside, through
 * signals and event filters. The key handler turns list and shortcut events into requests for its
 * owner and does not open, print or close anything itself. The two overlay helpers recompute their
 * whole state on each relevant event, so repeated or extra events do no harm. The list needs its
 * model before the key handler and the no-matches sign are built, because both connect to what the
 * list holds at that moment.
 */
#include "ui/participants/participantlistaccess.h"

#include "ui/participants/badgeentries.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/printtexts.h"
#include "ui/widgets/accessiblelistview.h"
#include "ui/widgets/toasts.h"

#include "ui/style/theme.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>

namespace lumbra::ui {

// Parts that do not apply are left out, so no stray comma is spoken; an entry with a single ticket
// and a null mark yields just its second line, or an empty string.
QString participantRowDescription(
    const BadgeEntry &entry, const PrintMark *mark, const Translator &tr, const QDateTime &now)
{
    QStringList parts;
    if (const QString second = ParticipantRowDelegate::secondLine(entry, tr); !second.isEmpty())
        parts.append(second);
    if (entry.ticketCount > 1)
        parts.append(tr(QStringLiteral("participants.ticketOfCount"),
            { { QStringLiteral("index"), entry.ticketIndex }, { QStringLiteral("total"), entry.ticketCount } }));
    // A failed last print is spoken instead of an earlier success, the same precedence as in the
    // row's chip.
    if (mark && mark->lastFailed())
        parts.append(tr(QStringLiteral("prints.failedSpoken")));
    else if (const std::optional<MarkedPrint> last = mark ? mark->lastSuccess() : std::nullopt)
        parts.append(tr(
            QStringLiteral("prints.printedSpoken"), { { QStringLiteral("time"), printTimeText(last->timeMs, now) } }));
    return parts.join(QStringLiteral(", "));
}

ParticipantListKeys::ParticipantListKeys(QWidget *screen, AccessibleListView *list, QWidget *panel)
    : QObject(screen), m_list(list), m_panel(panel)
{
    connect(list, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT openRequested(index.row());
    });
    connect(list, &AccessibleListView::rowPressed, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT openRequested(index.row());
    });
    // With the panel closed, moving through the rows opens nothing. The connection belongs to the
    // present selection model, which a later setModel() on the list would replace.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid() && m_panel && m_panel->isVisible())
            Q_EMIT openRequested(current.row());
    });

    auto *print = new QAction(screen);
    print->setObjectName(QStringLiteral("printChosenAction"));
    print->setShortcut(QKeySequence::Print);
    // Works while the focus is in the screen or one of its children, so the key stays free
    // elsewhere in the window.
    print->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QAction::triggered, this, &ParticipantListKeys::printRequested);
    // A shortcut is active only once its action has been added to a widget.
    screen->addAction(print);

    // Escape is the panel's only while it is open; otherwise it is left to whatever has the focus.
    m_close = new QAction(screen);
    m_close->setObjectName(QStringLiteral("closePanelAction"));
    m_close->setShortcut(Qt::Key_Escape);
    m_close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The starting state; from then on the event filter follows the panel's Show and Hide.
    m_close->setEnabled(panel->isVisible());
    // The request goes out first, so that directly connected slots have dealt with the panel
    // before the focus moves to the list.
    connect(m_close, &QAction::triggered, this, [this] {
        Q_EMIT closeRequested();
        if (m_list)
            m_list->setFocus(Qt::ShortcutFocusReason);
    });
    screen->addAction(m_close);
    panel->installEventFilter(this);
}

bool ParticipantListKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_close->setEnabled(event->type() == QEvent::Show);
    return QObject::eventFilter(watched, event);
}

NoticeRoom::NoticeRoom(AccessibleListView *list, ToastArea *toasts) : QObject(list), m_list(list), m_toasts(toasts)
{
    list->installEventFilter(this);
    if (toasts)
        toasts->installEventFilter(this);
}

bool NoticeRoom::eventFilter(QObject *watched, QEvent *event)
{
    // Serves both watched widgets, since a change of either can alter the overlap.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // After the notices' own placing, which follows the same events.
        QTimer::singleShot(0, this, &NoticeRoom::update);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void NoticeRoom::update()
{
    if (!m_list)
        return;
    int room = 0;
    if (m_toasts && m_toasts->isVisible()) {
        // The two widgets need not share a parent, so both are compared in screen coordinates.
        QWidget *viewport = m_list->viewport();
        const QRect list(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
        const QRect notices(m_toasts->mapToGlobal(QPoint(0, 0)), m_toasts->size());
        // QRect::bottom() is the last row of pixels inside, hence the + 1: a viewport ending at
        // 599 and notices starting at 540 give a room of 60. Without overlap it stays 0, which
        // also takes back earlier room.
        if (list.intersects(notices))
            room = list.bottom() - notices.top() + 1;
    }
    m_list->setBottomRoom(room);
}

NoMatchesSign::NoMatchesSign(AccessibleListView *list, QLineEdit *search, Translator tr)
    : QLabel(list->viewport()), m_list(list), m_search(search), m_tr(tr)
{
    setObjectName(QStringLiteral("participantsNoMatches"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
    setTextRole(this, TextRole::Subtitle);
    list->viewport()->installEventFilter(this);
    QAbstractItemModel *model = list->model();
    connect(model, &QAbstractItemModel::modelReset, this, &NoMatchesSign::refresh);
    connect(model, &QAbstractItemModel::rowsInserted, this, &NoMatchesSign::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &NoMatchesSign::refresh);
    connect(search, &QLineEdit::textChanged, this, &NoMatchesSign::refresh);
    m_tr.bind(this, [this] { refresh(); });
    refresh();
}

// The sign lies in no layout, so it has to follow the viewport's size by hand.
bool NoMatchesSign::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Resize)
        setGeometry(m_list->viewport()->rect());
    return QLabel::eventFilter(watched, event);
}

void NoMatchesSign::refresh()
{
    if (!m_list || !m_search)
        return;
    const QString search = m_search->text().trimmed();
    // A blank search never shows the sign, even over an empty list: there is nothing that failed
    // to match.
    const bool none = !search.isEmpty() && m_list->model()->rowCount() == 0;
    if (none)
        setText(m_tr(QStringLiteral("participants.noMatches"), { { QStringLiteral("search"), isolated(search) } }));
    setGeometry(m_list->viewport()->rect());
    setVisible(none);
}

// The clear action is found by its object name, and a field without one is simply passed over.
void nameSearchFieldButtons(QLineEdit *search, const Translator &tr)
{
    // Qt's own name for the clear button's action.
    if (auto *clear = search->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(tr(QStringLiteral("participants.clearSearch")));
    for (QAction *action : search->actions())
        action->setText(tr(QStringLiteral("participants.searchIcon")));
}

} // namespace lumbra::ui
