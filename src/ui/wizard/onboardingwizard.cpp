#include "ui/wizard/onboardingwizard.h"

#include "native/detach.h"
#include "ui/wizard/certificatestep.h"
#include "ui/wizard/printerstep.h"
#include "ui/wizard/qzstep.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// Each step starts with the keyboard on its first control, so that keyboard alone gets through.
void focusFirstControl(QWidget *page)
{
    for (QWidget *widget = page->nextInFocusChain(); widget && widget != page; widget = widget->nextInFocusChain()) {
        if (!page->isAncestorOf(widget))
            break;
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(page)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

OnboardingWizard::OnboardingWizard(ScreenContext context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("onboardingWizard"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("wizardScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    showStep(WizardStep::QzTray);
}

void OnboardingWizard::showStep(WizardStep step)
{
    m_step = step;
    StepPage *page = nullptr;
    switch (step) {
    case WizardStep::QzTray: {
        auto *qz = new QzStep(m_context);
        connect(qz, &QzStep::continueRequested, this, [this] { showStep(WizardStep::Certificate); });
        connect(qz, &QzStep::finishRequested, this, [this](WayOut way) { detach(finish(way)); });
        page = qz;
        break;
    }
    case WizardStep::Certificate: {
        auto *certificate = new CertificateStep(m_context);
        connect(certificate, &CertificateStep::continueRequested, this, [this] { showStep(WizardStep::Printers); });
        connect(certificate, &CertificateStep::finishRequested, this, [this](WayOut way) { detach(finish(way)); });
        page = certificate;
        break;
    }
    case WizardStep::Printers: {
        auto *printers = new PrinterStep(m_context);
        connect(printers, &PrinterStep::finishRequested, this, [this](WayOut way) { detach(finish(way)); });
        page = printers;
        break;
    }
    }

    // The column sits in the middle of the window and scrolls only when the window is too small.
    auto *centre = new QWidget;
    centre->setObjectName(QStringLiteral("wizardCentre"));
    auto *rows = new QVBoxLayout(centre);
    rows->setContentsMargins(24, 32, 24, 32);
    rows->addStretch(1);
    auto *columns = new QHBoxLayout;
    columns->addStretch(1);
    columns->addWidget(page);
    columns->addStretch(1);
    rows->addLayout(columns);
    rows->addStretch(1);

    // The step being left may be in the middle of the click that leads here: delete it later.
    if (QWidget *previous = m_scroll->takeWidget())
        previous->deleteLater();
    m_scroll->setWidget(centre);
    m_page = page;
    focusFirstControl(page);
}

QCoro::Task<> OnboardingWizard::finish(WayOut way)
{
    if (m_finishing)
        co_return;
    m_finishing = true;
    // The root removes the wizard as soon as the onboarding is recorded as completed; nothing of
    // this object is touched after that.
    co_await m_context.state.completeOnboarding(qzSkippedFor(way));
}

} // namespace lumbra::ui
