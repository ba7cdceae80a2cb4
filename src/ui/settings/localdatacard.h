#pragma once

#include "ui/screencontext.h"
#include "ui/widgets/dialogframe.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumbra::ui {

class Notice;

// "Delete all local data?": while it deletes, every way of closing it is refused; a failure stays
// in the dialog. On success the session is gone and the root shows the login screen.
class DeleteDataDialog : public DialogFrame {
    Q_OBJECT
public:
    DeleteDataDialog(ScreenContext context, QWidget *parent);

    void openFresh();
    bool isDeleting() const { return m_deleting; }
    QString failure() const { return m_failure; }

private:
    void retranslate();
    void showState();
    static QCoro::Task<> deleteFrom(QPointer<DeleteDataDialog> dialog);

    ScreenContext m_context;
    bool m_deleting = false;
    QString m_failure;
    QLabel *m_description;
    Notice *m_warning;
    QLabel *m_failureLine;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

// The clear-cache preference (the same as the sign-out dialog's) and the way to delete everything
// this device keeps of the platform.
class LocalDataCard : public QWidget {
    Q_OBJECT
public:
    explicit LocalDataCard(ScreenContext context, QWidget *parent = nullptr);

    DeleteDataDialog *dialog() const { return m_dialog; }

private:
    void retranslate();

    ScreenContext m_context;
    QCheckBox *m_clearCache;
    QLabel *m_hint;
    QPushButton *m_deleteAll;
    DeleteDataDialog *m_dialog;
};

} // namespace lumbra::ui
