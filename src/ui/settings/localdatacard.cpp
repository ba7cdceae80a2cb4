/*
 * Shows the switch for clearing the cache on logout, and a button that opens the dialog for
 * deleting all local data. The switch writes to the application state and follows its change
 * signal. The dialog deletes in a coroutine and keeps its progress in m_deleting and m_failure;
 * showState() derives the texts and the buttons from these two, so it is called after either
 * changes. Success closes the dialog, while a failure leaves it open with a message and a confirm
 * button that can be used again.
 */
#include "ui/settings/localdatacard.h"

#include "native/detach.h"
#include "native/error.h"
#include "storage/appstate.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/rule.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace lumbra::ui {

DeleteDataDialog::DeleteDataDialog(ScreenContext context, QWidget *parent)
    : DialogFrame(parent), m_context(context), m_description(new QLabel(this)),
      m_warning(new Notice(NoticeKind::Error, this)), m_failureLine(new QLabel(this)),
      m_cancel(makeButton(ButtonKind::Outlined, {}, this)), m_confirm(makeButton(ButtonKind::Destructive, {}, this))
{
    setObjectName(QStringLiteral("deleteDataDialog"));
    m_description->setWordWrap(true);
    m_description->setTextFormat(Qt::PlainText);
    setTextRole(m_description, TextRole::Subtitle);
    m_failureLine->setObjectName(QStringLiteral("deleteFailure"));
    m_failureLine->setWordWrap(true);
    m_failureLine->setTextFormat(Qt::PlainText);
    QPalette red = m_failureLine->palette();
    red.setColor(QPalette::WindowText, themeTokens().destructive);
    m_failureLine->setPalette(red);
    m_cancel->setObjectName(QStringLiteral("deleteCancel"));
    m_confirm->setObjectName(QStringLiteral("deleteConfirm"));
    setButtonIcon(m_confirm, QStringLiteral("trash-2"));
    body()->addWidget(m_description);
    body()->addWidget(m_warning);
    body()->addWidget(m_failureLine);
    buttons()->addStretch();
    buttons()->addWidget(m_cancel);
    buttons()->addWidget(m_confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // A second click while the deletion runs must not start another one. The coroutine is
        // started without waiting for it, so the interface stays responsive.
        if (!m_deleting)
            detach(deleteFrom(this));
    });
    m_context.tr().bind(this, [this] { retranslate(); });
}

// The dialog object is reused, so the message of an earlier failed attempt has to go before it is
// shown again. open() returns at once and does not wait for an answer.
void DeleteDataDialog::openFresh()
{
    m_failure.clear();
    showState();
    open();
}

void DeleteDataDialog::retranslate()
{
    const Translator tr = m_context.tr();
    setTitle(tr(QStringLiteral("data.deleteTitle")));
    m_description->setText(tr(QStringLiteral("data.deleteDescription")));
    m_warning->setText(tr(QStringLiteral("data.deleteWarning")));
    m_cancel->setText(literalButtonText(tr(QStringLiteral("common.cancel"))));
    // The failure line and the confirm button depend on the state as well as the language, so
    // showState() writes them, also when the language changes during a deletion.
    showState();
}

void DeleteDataDialog::showState()
{
    const Translator tr = m_context.tr();
    // A null string means that nothing failed. An empty but non-null one means a failure without a
    // text, and still shows the line.
    m_failureLine->setVisible(!m_failure.isNull());
    // A failure without a text of its own still says that it is not known, not nothing.
    const QString message = m_failure.trimmed().isEmpty() ? tr(QStringLiteral("data.unknownError")) : m_failure;
    m_failureLine->setText(tr(QStringLiteral("data.deleteFailed"), { { QStringLiteral("message"), message } }));
    m_confirm->setText(
        literalButtonText(tr(m_deleting ? QStringLiteral("data.deleting") : QStringLiteral("data.deleteConfirm"))));
    setButtonBusy(m_confirm, m_deleting);
    // Cancelling would only hide the dialog and not stop the deletion, so it is off until the
    // result is known.
    m_cancel->setEnabled(!m_deleting);
    setCloseRefused(m_deleting);
}

// The dialog is passed as a QPointer by value: the copy lives in the coroutine and turns null if
// the dialog is destroyed during the wait, where a plain pointer would dangle.
QCoro::Task<> DeleteDataDialog::deleteFrom(QPointer<DeleteDataDialog> dialog)
{
    dialog->m_deleting = true;
    dialog->m_failure = QString();
    dialog->showState();
    storage::AppState &state = dialog->m_context.state;
    // The outcome goes into local variables first, because the dialog may be gone when the wait
    // ends and must not be touched inside the catch blocks.
    QString failure;
    bool failed = false;
    try {
        co_await state.deleteAllLocalData();
    } catch (const Error &error) {
        failed = true;
        failure = error.message();
    } catch (const std::exception &error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    // Has to come before any further use of the dialog, as it may have been destroyed during the
    // wait.
    if (!dialog)
        co_return;
    dialog->m_deleting = false;
    if (failed) {
        // Keeps a failure without a message from looking like no failure. A null text becomes "",
        // isNull() is then false, and showState() shows the line with the text for an unknown
        // error.
        dialog->m_failure = failure.isNull() ? QStringLiteral("") : failure;
        dialog->showState();
        co_return;
    }
    // Turns the buttons back on and lifts the refusal to close before accept() closes the dialog.
    dialog->showState();
    dialog->accept();
}

// The dialog is created once as a child of the card and reused for each opening, which is why the
// button calls openFresh() and not open().
LocalDataCard::LocalDataCard(ScreenContext context, QWidget *parent)
    : QWidget(parent), m_context(context), m_clearCache(new QCheckBox(this)), m_hint(new QLabel(this)),
      m_deleteAll(makeButton(ButtonKind::Destructive, {}, this)), m_dialog(new DeleteDataDialog(context, this))
{
    setObjectName(QStringLiteral("localDataCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_clearCache->setObjectName(QStringLiteral("settingsClearCache"));
    layout->addWidget(m_clearCache);
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);
    setTextRole(m_hint, TextRole::Hint);
    // Indents the hint by the indicator and its spacing, so that it lines up with the text of the
    // check box.
    m_hint->setContentsMargins(m_clearCache->style()->pixelMetric(QStyle::PM_IndicatorWidth)
            + m_clearCache->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
        0, 0, 0);
    layout->addWidget(m_hint);
    layout->addSpacing(4);
    layout->addWidget(makeRule(this));
    layout->addSpacing(4);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllData"));
    setButtonIcon(m_deleteAll, QStringLiteral("trash-2"));
    layout->addWidget(m_deleteAll);

    // Set before the handler is connected, so that showing the stored value does not write it
    // back.
    m_clearCache->setChecked(m_context.state.clearCacheOnLogout());
    connect(m_clearCache, &QCheckBox::toggled, this, [this](bool on) { m_context.state.setClearCacheOnLogout(on); });
    connect(&m_context.state, &storage::AppState::clearCacheOnLogoutChanged, this, [this] {
        // The box follows changes made elsewhere; without the blocker, each of them would be
        // written to the state a second time through toggled.
        const QSignalBlocker blocker(m_clearCache);
        m_clearCache->setChecked(m_context.state.clearCacheOnLogout());
    });
    connect(m_deleteAll, &QPushButton::clicked, m_dialog, &DeleteDataDialog::openFresh);
    m_context.tr().bind(this, [this] { retranslate(); });
}

void LocalDataCard::retranslate()
{
    const Translator tr = m_context.tr();
    m_clearCache->setText(literalButtonText(tr(QStringLiteral("logout.clearCache"))));
    m_hint->setText(tr(QStringLiteral("logout.clearCacheHint")));
    m_deleteAll->setText(literalButtonText(tr(QStringLiteral("data.deleteAll"))));
}

} // namespace lumbra::ui
