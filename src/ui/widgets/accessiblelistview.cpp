/*
 * Presents a list view's painted rows to assistive technology and keeps empty scroll room under
 * the last row. The first view constructed installs a factory; asked for a view's interface, it
 * returns a list object that makes row objects on demand and remembers their registered ids. Row
 * objects store no text or geometry: they read the model and view at each call, and turn actions
 * into a change of current row or one of the view's signals. Room given to setBottomRoom takes
 * effect in updateGeometries, which extends the scroll range after the base class has computed its
 * own.
 */
#include "ui/widgets/accessiblelistview.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollBar>

namespace lumbra::ui {

namespace {

// A screen reader may keep this object after its row or view is gone, so the view pointer is
// guarded and the index persistent: both turn invalid by themselves. The index also follows its
// row: with one row inserted above, row 3 answers as row 4.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(AccessibleListView *view, const QModelIndex &index) : m_view(view), m_index(index) { }

    bool isValid() const override { return m_view && m_index.isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override { }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString spoken = m_index.data(Qt::AccessibleTextRole).toString();
            return spoken.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : spoken;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect is in viewport coordinates, so the viewport, not the view, has to do the
        // mapping to the screen.
        const QRect row = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        // The current row stays active when focus is elsewhere in the window; it is focused only
        // while the list itself has the focus.
        const bool current = m_view->currentIndex() == m_index;
        state.focused = current && m_view->hasFocus();
        state.active = current;
        // Rows scrolled out of sight remain children of the list and are only flagged. A 40 px row
        // at y -40 ends just above the viewport and so counts as invisible.
        if (!m_view->isVisible() || !m_view->viewport()->rect().intersects(m_view->visualRect(m_index)))
            state.invisible = true;
        return state;
    }

    // Qt finds the action interface through this call. The cast must come before the conversion to
    // void*, because the second base class lies at another address than `this`.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names { pressAction(), setFocusAction() };
        if (m_view)
            for (const AccessibleListView::RowAction &action : m_view->rowActions())
                names.append(action.name);
        return names;
    }

    // The view's own labels are tried first; "Press" and "SetFocus" normally match none and get
    // Qt's translated names.
    QString localizedActionName(const QString &name) const override
    {
        if (m_view)
            for (const AccessibleListView::RowAction &action : m_view->rowActions())
                if (action.name == name)
                    return action.label;
        return QAccessibleActionInterface::localizedActionName(name);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The two standard names are tested first, so a row action needs a name different from both to
    // be reached. An unknown name does nothing.
    void doAction(const QString &action) override
    {
        if (!isValid())
            return;
        const QModelIndex index = m_index;
        if (action == setFocusAction()) {
            m_view->setCurrentIndex(index);
            m_view->setFocus(Qt::OtherFocusReason);
        } else if (action == pressAction()) {
            m_view->setCurrentIndex(index);
            Q_EMIT m_view->rowPressed(index);
        } else {
            // Returning straight from the emit ends the walk, so a slot may replace the row
            // actions without pulling the list from under the loop.
            for (const AccessibleListView::RowAction &row : m_view->rowActions())
                if (row.name == action)
                    return Q_EMIT m_view->rowAction(index, action);
        }
    }

    QModelIndex index() const { return m_index; }

private:
    QPointer<AccessibleListView> m_view;
    QPersistentModelIndex m_index;
};

// The children are the model's rows, not the child widgets a QAccessibleWidget would report, such
// as the viewport and scroll bars.
class ListAccessible : public QAccessibleWidget {
public:
    explicit ListAccessible(AccessibleListView *view) : QAccessibleWidget(view, QAccessible::List) { }

    ~ListAccessible() override
    {
        // Qt's accessibility cache owns the registered row objects, so they would outlive the list
        // if they were not deleted here.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }

    // Looks for the row's existing object and clears out those of removed rows on the way. With
    // objects for A, B and C and row B removed, child(1) drops B's object and returns C's, whose
    // index now says row 1.
    QAccessibleInterface *child(int row) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || row < 0 || row >= childCount())
            return nullptr;
        const QModelIndex index = model->index(row, view()->modelColumn(), view()->rootIndex());
        // One interface per row for as long as the row lives: a screen reader holds on to it.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            // Only RowAccessible ids are ever added to m_rows, which makes the cast valid. An id
            // that Qt no longer knows yields null and is merely forgotten.
            auto *face = static_cast<RowAccessible *>(QAccessible::accessibleInterface(*it));
            if (!face || !face->isValid()) {
                if (face)
                    QAccessible::deleteAccessibleInterface(*it);
                it = m_rows.erase(it);
                continue;
            }
            if (face->index() == index)
                return face;
            ++it;
        }
        auto *face = new RowAccessible(view(), index);
        m_rows.append(QAccessible::registerAccessibleInterface(face));
        return face;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The pointer is compared with the known rows before it is cast, so a foreign interface
        // gives -1. A removed row gives -1 too, as its index is invalid.
        for (const QAccessible::Id id : std::as_const(m_rows))
            if (QAccessible::accessibleInterface(id) == child)
                return static_cast<const RowAccessible *>(child)->index().row();
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    AccessibleListView *view() const { return static_cast<AccessibleListView *>(widget()); }

    mutable QList<QAccessible::Id> m_rows;
};

QAccessibleInterface *listFactory(const QString &, QObject *object)
{
    // Qt asks the factory about objects of other classes as well; null leaves those to its other
    // factories.
    if (auto *view = qobject_cast<AccessibleListView *>(object))
        return new ListAccessible(view);
    return nullptr;
}

} // namespace

AccessibleListView::AccessibleListView(QWidget *parent) : QListView(parent)
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(listFactory);
        return true;
    }();
}

void AccessibleListView::setBottomRoom(int pixels)
{
    if (pixels == m_bottomRoom)
        return;
    QScrollBar *bar = verticalScrollBar();
    // A list shown to its end stays at its end, so the room opens under the last row.
    const bool atEnd = bar->value() >= bar->maximum();
    m_bottomRoom = std::max(0, pixels);
    // The new maximum must exist before the bar can move to it. With 700 px of rows in a 300 px
    // viewport, 60 px of room raises the end from 400 to 460; a list that stood at 400 follows,
    // one at 200 stays.
    updateGeometries();
    if (atEnd)
        bar->setValue(bar->maximum());
}

void AccessibleListView::dataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A screen reader on the current row hears what changed in it (a print that ended).
    const QModelIndex current = currentIndex();
    // Only the focused list's current row is announced: a change to rows 2 to 5 says nothing while
    // row 7 is current. The roles are not looked at, so both events go out for whatever changed.
    if (!QAccessible::isActive() || !hasFocus() || !current.isValid() || current.row() < topLeft.row()
        || current.row() > bottomRight.row())
        return;
    if (QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this))
        if (QAccessibleInterface *row = list->child(current.row()))
            for (const QAccessible::Event change : { QAccessible::NameChanged, QAccessible::DescriptionChanged }) {
                QAccessibleEvent event(row, change);
                QAccessible::updateAccessibility(&event);
            }
}

void AccessibleListView::updateGeometries()
{
    QListView::updateGeometries();
    // When scrolling by item the bar counts rows, so room in pixels cannot be added to its range.
    if (verticalScrollMode() != ScrollPerPixel)
        return;
    // Rows of 280 px with 60 px of room in a 300 px viewport give 40: the rows alone fit, but the
    // room scrolls.
    const int range = contentsSize().height() + m_bottomRoom - viewport()->height();
    const bool roomScrolls = m_bottomRoom > 0 && range > 0;
    // Qt hides an as-needed bar when the rows alone fit; the room showing it again narrowed the
    // rows, which laid them out again, and so on without end. While the room is what scrolls, the
    // bar stays on.
    if (roomScrolls != m_barKeptForRoom && (!roomScrolls || verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded)) {
        // Set before the policy, because changing the policy can lay the view out and enter this
        // method again, which must then find nothing left to switch.
        m_barKeptForRoom = roomScrolls;
        setVerticalScrollBarPolicy(roomScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    }
    if (m_bottomRoom > 0)
        verticalScrollBar()->setRange(0, std::max(0, range));
}

} // namespace lumbra::ui
