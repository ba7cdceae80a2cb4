/*
 * Builds the page that offers QZ Tray for download and the ways on from there. The address is read
 * once, at construction, and serves both the download button and the domain shown under it. A
 * click on download opens the browser in a detached coroutine and leaves the page as it is.
 * Leaving goes through two signals: one asks for the next step, the other ends the wizard in
 * favour of the system dialog.
 */
#include "ui/wizard/qzstep.h"

#include "native/detach.h"
#include "native/nativeservices.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/rule.h"
#include "ui/wizard/wizardsigns.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// Takes the address by value: the coroutine then owns its copy and can outlive the step, whose
// member may be gone after the wait.
QCoro::Task<> openInBrowser(QString url)
{
    // The opener's failure is not the wizard's to handle; it stays on this step either way.
    try {
        // Awaiting inside the try brings a failure that arrives later to the same handler.
        co_await native::open_url(url);
    } catch (const std::exception &error) {
        qWarning().noquote() << error.what();
    }
}

} // namespace

// The address is asked for only if the installation has that key. Otherwise it stays empty and a
// click on download does nothing, while the other two buttons work as usual.
QzStep::QzStep(ScreenContext context, QWidget *parent)
    : StepPage(QStringLiteral("printer"), parent), m_context(context),
      m_downloadUrl(
          context.installation.has(QStringLiteral("qzDownloadUrl")) ? context.installation.qzDownloadUrl() : QString())
{
    setObjectName(QStringLiteral("wizardStep1"));

    m_download = makeButton(ButtonKind::Filled, QString(), this);
    m_download->setObjectName(QStringLiteral("wizardDownloadQz"));
    setButtonIcon(m_download, QStringLiteral("download"));
    m_download->setStyleSheet(QStringLiteral("min-height: 46px;"));
    addTrailingIcon(m_download, QStringLiteral("external-link"), themeTokens().primaryText);
    controls()->addWidget(m_download);

    m_info = new QLabel(this);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("wizardQzInfo"));
    m_info->setAlignment(Qt::AlignHCenter);
    setTextRole(m_info, TextRole::Hint);
    controls()->addWidget(m_info);

    auto *divider = new QHBoxLayout;
    divider->setSpacing(12);
    m_dividerCaption = new QLabel(this);
    m_dividerCaption->setTextFormat(Qt::PlainText);
    m_dividerCaption->setObjectName(QStringLiteral("wizardAlreadyInstalled"));
    setTextRole(m_dividerCaption, TextRole::Hint);
    // Equal stretch on both rules keeps the caption in the middle, whatever its length in the
    // current language.
    divider->addWidget(makeRule(this), 1);
    divider->addWidget(m_dividerCaption);
    divider->addWidget(makeRule(this), 1);
    controls()->addSpacing(8);
    controls()->addLayout(divider);
    controls()->addSpacing(8);

    m_continue = makeButton(ButtonKind::Outlined, QString(), this);
    m_continue->setObjectName(QStringLiteral("wizardContinueCert"));
    controls()->addWidget(m_continue);

    m_skip = makeButton(ButtonKind::Link, QString(), this);
    m_skip->setObjectName(QStringLiteral("wizardSkipSystem"));
    controls()->addWidget(m_skip, 0, Qt::AlignHCenter);

    connect(m_download, &QPushButton::clicked, this, [this] {
        if (!m_downloadUrl.isEmpty())
            detach(openInBrowser(m_downloadUrl));
    });
    connect(m_continue, &QPushButton::clicked, this, &QzStep::continueRequested);
    connect(m_skip, &QPushButton::clicked, this, [this] { Q_EMIT finishRequested(WayOut::SkipToSystemDialog); });

    // Bound last, because retranslate writes to the widgets created above.
    context.tr().bind(this, [this] { retranslate(); });
}

void QzStep::retranslate()
{
    const Translator tr = m_context.tr();
    setTexts(tr(QStringLiteral("onboarding.step1Subtitle")), tr(QStringLiteral("onboarding.step1Title")),
        tr(QStringLiteral("onboarding.step1Desc")));
    m_download->setText(literalButtonText(tr(QStringLiteral("onboarding.downloadQz"))));
    m_info->setText(tr(QStringLiteral("onboarding.qzInfo")) + qzSiteDomain(m_downloadUrl));
    m_dividerCaption->setText(tr(QStringLiteral("onboarding.alreadyInstalled")));
    // The arrow is added in code, so it is the same in each language.
    m_continue->setText(literalButtonText(tr(QStringLiteral("onboarding.continueCert")) + QStringLiteral(" →")));
    m_skip->setText(literalButtonText(tr(QStringLiteral("onboarding.skipSystem"))));
}

} // namespace lumbra::ui
