#pragma once

#include "ui/screencontext.h"
#include "ui/widgets/dialogframe.h"

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumbra::ui {

// "Log out?": the box to clear the cache starts from the stored preference each time the dialog is
// made; confirming signs out with the box's value and closes the dialog.
class SignOutDialog : public DialogFrame {
    Q_OBJECT
public:
    explicit SignOutDialog(ScreenContext context, QWidget *parent = nullptr);

    bool isSigningOut() const { return m_signingOut; }

private:
    void retranslate();
    void setSigningOut(bool signingOut);
    QCoro::Task<> signOut();

    ScreenContext m_context;
    QLabel *m_description;
    QCheckBox *m_clearCache;
    QLabel *m_hint;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    bool m_signingOut = false;
};

} // namespace lumbra::ui
