#pragma once

#include "ui/screencontext.h"
#include "ui/wizard/steppage.h"
#include "ui/wizard/wizardsteps.h"

#include <QCoro/QCoroTask>
#include <QList>

class QLabel;
class QPushButton;

namespace lumbra::ui {

// Step 2: save the certificate for QZ Tray to import, the import steps, and a connection test
// that decides the way on.
class CertificateStep : public StepPage {
    Q_OBJECT

public:
    explicit CertificateStep(ScreenContext context, QWidget *parent = nullptr);

    TestStatus testStatus() const { return m_status; }
    bool certificateSaved() const { return m_certificateSaved; }

Q_SIGNALS:
    void continueRequested();
    void finishRequested(lumbra::ui::WayOut way);
    // A save of the certificate has ended, saved or not.
    void certificateSaveEnded();

private:
    QCoro::Task<> saveCertificate();
    QCoro::Task<> testConnection();
    void retranslate();
    void refresh();

    ScreenContext m_context;
    bool m_certificateSaved = false;
    QString m_savedPath;
    TestStatus m_status = TestStatus::Idle;

    QPushButton *m_save;
    QPushButton *m_saved;
    QLabel *m_savedTo;
    QLabel *m_certificateError;
    QList<QLabel *> m_items;
    QLabel *m_testCaption;
    QLabel *m_statusSign;
    QLabel *m_statusText;
    QPushButton *m_test;
    QLabel *m_hint;
    QPushButton *m_continue;
    QPushButton *m_skipPrinterSetup;
    QPushButton *m_done;
    QPushButton *m_skipLater;
};

} // namespace lumbra::ui
