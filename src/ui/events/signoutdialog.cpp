/*
 * Builds the sign-out confirmation and carries the sign-out through as a coroutine. The
 * constructor fills the widgets and wires Cancel to a plain reject and Confirm to signOut(). That
 * coroutine locks the dialog through setSigningOut(), waits for the application state to log out,
 * then unlocks and accepts. Because the wait may outlive the dialog, nothing after it may touch a
 * member until the guard pointer has been checked.
 */
#include "ui/events/signoutdialog.h"

#include "native/detach.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

SignOutDialog::SignOutDialog(ScreenContext context, QWidget *parent)
    : DialogFrame(parent), m_context(context), m_description(new QLabel(this)), m_clearCache(new QCheckBox(this)),
      m_hint(new QLabel(this)), m_cancel(makeButton(ButtonKind::Outlined, {}, this)),
      m_confirm(makeButton(ButtonKind::Filled, {}, this))
{
    setObjectName(QStringLiteral("signOutDialog"));
    m_description->setObjectName(QStringLiteral("signOutDescription"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    setTextRole(m_description, TextRole::Body);
    m_clearCache->setObjectName(QStringLiteral("signOutClearCache"));
    m_hint->setObjectName(QStringLiteral("signOutClearCacheHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);
    setTextRole(m_hint, TextRole::Hint);
    m_cancel->setObjectName(QStringLiteral("signOutCancel"));
    m_confirm->setObjectName(QStringLiteral("signOutConfirm"));
    setButtonIcon(m_confirm, QStringLiteral("log-out"));

    body()->addWidget(m_description);
    body()->addSpacing(8);
    body()->addWidget(m_clearCache);
    // The hint stands under the box's text, not under the box itself.
    auto *hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(m_clearCache->style()->pixelMetric(QStyle::PM_IndicatorWidth)
            + m_clearCache->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
        0, 0, 0);
    hintRow->addWidget(m_hint);
    body()->addLayout(hintRow);
    buttons()->addStretch();
    buttons()->addWidget(m_cancel);
    buttons()->addWidget(m_confirm);

    // The box is set before its toggled signal is connected, so the hint's first visibility has to
    // be set by hand. Without that line the hint would stand under an unchecked box until the
    // first click.
    m_clearCache->setChecked(m_context.state.clearCacheOnLogout());
    m_hint->setVisible(m_clearCache->isChecked());
    connect(m_clearCache, &QCheckBox::toggled, m_hint, &QWidget::setVisible);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { detach(signOut()); });
    // Binding runs retranslate() at once, which gives the still empty labels and buttons their
    // first texts; all of them must exist by now.
    m_context.tr().bind(this, [this] { retranslate(); });
    m_confirm->setDefault(true);
}

void SignOutDialog::retranslate()
{
    const Translator tr = m_context.tr();
    setTitle(tr(QStringLiteral("logout.title")));
    m_description->setText(tr(QStringLiteral("logout.description")));
    m_clearCache->setText(literalButtonText(tr(QStringLiteral("logout.clearCache"))));
    m_hint->setText(tr(QStringLiteral("logout.clearCacheHint")));
    m_cancel->setText(literalButtonText(tr(QStringLiteral("common.cancel"))));
    m_confirm->setText(literalButtonText(tr(QStringLiteral("logout.confirm"))));
}

// The one place that switches the busy state, so flag, controls and close refusal cannot drift
// apart. While it is on, signOut() ignores a further start.
void SignOutDialog::setSigningOut(bool signingOut)
{
    m_signingOut = signingOut;
    m_cancel->setEnabled(!signingOut);
    m_clearCache->setEnabled(!signingOut);
    setButtonBusy(m_confirm, signingOut);
    setCloseRefused(signingOut);
}

QCoro::Task<> SignOutDialog::signOut()
{
    if (m_signingOut)
        co_return;
    setSigningOut(true);
    // Taken before the wait: it turns null when the dialog is deleted, whereas `this` would
    // dangle.
    QPointer<SignOutDialog> self(this);
    // With the session gone the root may take the whole screen, this dialog included, away.
    co_await m_context.state.logout(m_clearCache->isChecked());
    if (!self)
        co_return;
    // The refusal to close is lifted before accept() closes the dialog.
    setSigningOut(false);
    accept();
}

} // namespace lumbra::ui
