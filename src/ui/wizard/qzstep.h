#pragma once

#include "ui/screencontext.h"
#include "ui/wizard/steppage.h"
#include "ui/wizard/wizardsteps.h"

class QLabel;
class QPushButton;

namespace lumbra::ui {

// Step 1: where to get QZ Tray, the way on to the certificate, or printing through the system
// dialog instead.
class QzStep : public StepPage {
    Q_OBJECT

public:
    explicit QzStep(ScreenContext context, QWidget *parent = nullptr);

Q_SIGNALS:
    void continueRequested();
    void finishRequested(lumbra::ui::WayOut way);

private:
    void retranslate();

    ScreenContext m_context;
    QString m_downloadUrl;
    QPushButton *m_download;
    QLabel *m_info;
    QLabel *m_dividerCaption;
    QPushButton *m_continue;
    QPushButton *m_skip;
};

} // namespace lumbra::ui
