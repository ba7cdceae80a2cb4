#pragma once

#include <QListView>

namespace lumbra::ui {

// A list whose rows a delegate paints, described to screen readers row by row: each row is a list
// item named by its Qt::AccessibleTextRole (else its Qt::DisplayRole) and described by its
// Qt::AccessibleDescriptionRole. Its default action, "Press", makes the row current and emits
// rowPressed, as Return or a click would open it; "SetFocus" only makes it current. Further actions
// of every row (a row's own button, painted by the delegate) emit rowAction without touching the
// current row, as a click on that button would.
class AccessibleListView : public QListView {
    Q_OBJECT
public:
    // `name` is what the action is known by, `label` what a screen reader says.
    struct RowAction {
        QString name;
        QString label;
    };

    explicit AccessibleListView(QWidget *parent = nullptr);

    void setRowActions(QList<RowAction> actions) { m_rowActions = std::move(actions); }
    const QList<RowAction> &rowActions() const { return m_rowActions; }
    // Empty space after the last row, so that it can be scrolled clear of what covers the list's
    // bottom edge.
    void setBottomRoom(int pixels);
    int bottomRoom() const { return m_bottomRoom; }

Q_SIGNALS:
    void rowPressed(const QModelIndex &index);
    void rowAction(const QModelIndex &index, const QString &name);

protected:
    void updateGeometries() override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;

private:
    QList<RowAction> m_rowActions;
    int m_bottomRoom = 0;
    bool m_barKeptForRoom = false;
};

} // namespace lumbra::ui
