#pragma once

#include "ui/screencontext.h"
#include "ui/wizard/wizardsteps.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QScrollArea;

namespace lumbra::ui {

// First-use setup of silent printing in three steps: QZ Tray, its trust in this program, the label
// printers. Every way out ends in the state's completeOnboarding; the root then moves on.
class OnboardingWizard : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingWizard(ScreenContext context, QWidget *parent = nullptr);

    WizardStep step() const { return m_step; }
    // The page of the current step.
    QWidget *page() const { return m_page; }

private:
    void showStep(WizardStep step);
    QCoro::Task<> finish(WayOut way);

    ScreenContext m_context;
    WizardStep m_step = WizardStep::QzTray;
    bool m_finishing = false;
    QScrollArea *m_scroll;
    QWidget *m_page = nullptr;
};

} // namespace lumbra::ui
