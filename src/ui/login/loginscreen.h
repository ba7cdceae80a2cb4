#pragma once

#include "ui/login/loginrules.h"
#include "ui/screencontext.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumbra::ui {

class LanguageSelector;

// Sign-in: platform address, e-mail, password and, once the platform asks for it, a one-time code.
// A successful attempt sets the session in the state; the root then replaces this screen.
class LoginScreen : public QWidget {
    Q_OBJECT

public:
    explicit LoginScreen(ScreenContext context, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool inCodeStep() const { return m_codeStep; }
    // In the form's error line until the next attempt, e.g. why the last session ended.
    void showError(const QString &text);

private:
    void submit();
    QCoro::Task<> attempt(LoginFields fields);
    QCoro::Task<> loadLogo(QString url);
    void retranslate();
    void setBusy(bool busy);
    void enterCodeStep();
    LoginFields fields() const;

    ScreenContext m_context;
    bool m_busy = false;
    bool m_codeStep = false;

    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_platformLabel = nullptr;
    QLineEdit *m_platform = nullptr;
    QLabel *m_emailLabel = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_password = nullptr;
    QWidget *m_codeGroup = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLineEdit *m_code = nullptr;
    QLabel *m_codeHint = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_submit = nullptr;
    LanguageSelector *m_language = nullptr;
};

} // namespace lumbra::ui
