#pragma once

#include <QListView>

namespace lumbra::ui {

// A list whose rows a delegate paints, described to screen readers row by row: each row is a list
// item named by its Qt::AccessibleTextRole (else its Qt::DisplayRole) and described by its
// Qt::AccessibleDescriptionRole. Its default action, "Press", makes the row current and emits
// rowPressed, as Return or a click would open it; "SetFocus" only makes it current.
class AccessibleListView : public QListView {
    Q_OBJECT
public:
    explicit AccessibleListView(QWidget *parent = nullptr);

Q_SIGNALS:
    void rowPressed(const QModelIndex &index);
};

} // namespace lumbra::ui
