/*
 * Builds the wizard page on which the user saves the certificate, follows a numbered list and
 * tests the connection. The constructor creates the widgets without texts and binds retranslate(),
 * which fills in the fixed texts and ends with refresh(). refresh() derives everything that varies
 * from m_status, m_certificateSaved and m_savedPath, so the two coroutines, saveCertificate() and
 * testConnection(), set those fields and then call it. Both may resume after the page is gone and
 * check a QPointer before they touch it again.
 */
#include "ui/wizard/certificatestep.h"

#include "native/detach.h"
#include "native/error.h"
#include "native/nativeservices.h"
#include "printing/qzclient.h"
#include "ui/style/theme.h"
#include "ui/style/tokens.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"
#include "ui/wizard/certificatefile.h"
#include "ui/wizard/wizardsigns.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

constexpr int badgeDiameter = 24;
constexpr int statusSignSize = 16;

// The list from its second item on; the first is the save button, which the constructor lays out
// separately. The order here is the order on the page.
const char *const itemKeys[] = {
    "onboarding.certStep2",
    "onboarding.certStep3",
    "onboarding.certStep4",
    "onboarding.certStep5",
    "onboarding.certStep6",
};

QLabel *badgeLabel(int number, bool filled, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    badge->setFixedSize(badgeDiameter, badgeDiameter);
    badge->setPixmap(numberBadge(number, filled, badgeDiameter, parent->devicePixelRatioF()));
    return badge;
}

QColor toneColour(StatusTone tone)
{
    const Tokens &tokens = themeTokens();
    switch (tone) {
    case StatusTone::Success:
        return tokens.success;
    case StatusTone::Destructive:
        return tokens.destructive;
    // Leaves the switch for the muted colour below, which also serves a value outside the
    // enumeration.
    case StatusTone::Muted:
        break;
    }
    return tokens.mutedText;
}

} // namespace

CertificateStep::CertificateStep(ScreenContext context, QWidget *parent)
    : StepPage(QStringLiteral("shield"), parent), m_context(context)
{
    setObjectName(QStringLiteral("wizardStep2"));

    // The numbered list: a badge column and a content column.
    auto *list = new QGridLayout;
    list->setHorizontalSpacing(12);
    list->setVerticalSpacing(10);
    list->setColumnStretch(1, 1);

    // The first badge sits level with the middle of the button beside it.
    auto *firstBadge = new QVBoxLayout;
    firstBadge->setContentsMargins(0, 5, 0, 0);
    firstBadge->addWidget(badgeLabel(1, true, this));
    firstBadge->addStretch(1);
    list->addLayout(firstBadge, 0, 0);
    auto *first = new QVBoxLayout;
    first->setSpacing(6);
    m_save = makeButton(ButtonKind::Filled, QString(), this);
    m_save->setObjectName(QStringLiteral("wizardSaveCertificate"));
    setButtonIcon(m_save, QStringLiteral("download"));
    // Takes the place of m_save once the certificate is saved. Both start the same save, so the
    // file can be saved again; refresh() shows one of the two.
    m_saved = makeButton(ButtonKind::Outlined, QString(), this);
    m_saved->setObjectName(QStringLiteral("wizardCertificateSaved"));
    m_saved->setIcon(QIcon(iconPixmap(QStringLiteral("check"), themeTokens().success, 16, devicePixelRatioF())));
    m_savedTo = new QLabel(this);
    m_savedTo->setTextFormat(Qt::PlainText);
    m_savedTo->setObjectName(QStringLiteral("wizardSavedTo"));
    setTextRole(m_savedTo, TextRole::Hint);
    m_certificateError = new QLabel(this);
    m_certificateError->setObjectName(QStringLiteral("wizardCertificateError"));
    m_certificateError->setTextFormat(Qt::PlainText);
    m_certificateError->setWordWrap(true);
    setTextRole(m_certificateError, TextRole::Hint);
    // Starts from the label's own palette, after its role is set, so that only the text colour
    // differs.
    QPalette red = m_certificateError->palette();
    red.setColor(QPalette::WindowText, themeTokens().destructive);
    m_certificateError->setPalette(red);
    m_certificateError->hide();
    first->addWidget(m_save);
    first->addWidget(m_saved);
    first->addWidget(m_savedTo);
    first->addWidget(m_certificateError);
    list->addLayout(first, 0, 1);

    // Row 0 holds the save button. The first key therefore goes into row 1 with badge 2 and the
    // name "wizardCertItem2", the last into row 5 with badge 6.
    int row = 1;
    for (const char *key : itemKeys) {
        list->addWidget(badgeLabel(row + 1, false, this), row, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto *item = new QLabel(this);
        item->setTextFormat(Qt::PlainText);
        item->setObjectName(QStringLiteral("wizardCertItem%1").arg(row + 1));
        // The key stays with its label, so retranslate() can look the text up again in any
        // language.
        item->setProperty("dictionaryKey", QString::fromLatin1(key));
        item->setWordWrap(true);
        item->setMinimumHeight(badgeDiameter);
        list->addWidget(item, row, 1, Qt::AlignVCenter);
        m_items.append(item);
        ++row;
    }
    controls()->addLayout(list);
    controls()->addSpacing(8);

    auto *box = new Card(this);
    box->setObjectName(QStringLiteral("wizardTestBox"));
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_testCaption = new QLabel(box);
    m_testCaption->setTextFormat(Qt::PlainText);
    m_testCaption->setObjectName(QStringLiteral("wizardTestCaption"));
    setTextRole(m_testCaption, TextRole::Heading);
    m_statusSign = new QLabel(box);
    m_statusSign->setObjectName(QStringLiteral("wizardTestSign"));
    m_statusSign->setFixedSize(statusSignSize, statusSignSize);
    m_statusText = new QLabel(box);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setObjectName(QStringLiteral("wizardTestStatus"));
    m_statusText->setFont(ui::font(TextRole::Hint)); // coloured by the status, so no muted text role
    header->addWidget(m_testCaption, 1);
    header->addWidget(m_statusSign);
    header->addWidget(m_statusText);
    box->body()->addLayout(header);
    m_test = makeButton(ButtonKind::Outlined, QString(), box);
    m_test->setObjectName(QStringLiteral("wizardTestConnection"));
    box->body()->addWidget(m_test);
    m_hint = new QLabel(box);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setObjectName(QStringLiteral("wizardConnectionHint"));
    m_hint->setWordWrap(true);
    setTextRole(m_hint, TextRole::Hint);
    box->body()->addWidget(m_hint);
    controls()->addWidget(box);
    controls()->addSpacing(8);

    m_continue = makeButton(ButtonKind::Filled, QString(), this);
    m_continue->setObjectName(QStringLiteral("wizardContinuePrinter"));
    m_done = makeButton(ButtonKind::Filled, QString(), this);
    m_done->setObjectName(QStringLiteral("wizardDone"));
    m_skipPrinterSetup = makeButton(ButtonKind::Link, QString(), this);
    m_skipPrinterSetup->setObjectName(QStringLiteral("wizardSkipPrinterSetup"));
    m_skipLater = makeButton(ButtonKind::Link, QString(), this);
    m_skipLater->setObjectName(QStringLiteral("wizardSkipLater"));
    controls()->addWidget(m_continue);
    controls()->addWidget(m_done);
    controls()->addWidget(m_skipPrinterSetup, 0, Qt::AlignHCenter);
    controls()->addWidget(m_skipLater, 0, Qt::AlignHCenter);

    connect(m_save, &QPushButton::clicked, this, [this] { detach(saveCertificate()); });
    connect(m_saved, &QPushButton::clicked, this, [this] { detach(saveCertificate()); });
    connect(m_test, &QPushButton::clicked, this, [this] { detach(testConnection()); });
    connect(m_continue, &QPushButton::clicked, this, &CertificateStep::continueRequested);
    // The way is worked out at the click, from the status of that moment; a test may have changed
    // it since the page was built.
    connect(m_done, &QPushButton::clicked, this, [this] { Q_EMIT finishRequested(step2Ways(m_status).mainWay); });
    // One handler is enough for both links, since refresh() shows only one of them at a time and
    // the status decides what it means.
    const auto finishByLink = [this] { Q_EMIT finishRequested(step2Ways(m_status).linkWay); };
    connect(m_skipPrinterSetup, &QPushButton::clicked, this, finishByLink);
    connect(m_skipLater, &QPushButton::clicked, this, finishByLink);

    // Comes last, because retranslate() and refresh() reach into the widgets made above.
    context.tr().bind(this, [this] { retranslate(); });
}

void CertificateStep::retranslate()
{
    const Translator tr = m_context.tr();
    setTexts(tr(QStringLiteral("onboarding.step2Subtitle")), tr(QStringLiteral("onboarding.step2Title")),
        tr(QStringLiteral("onboarding.step2Desc")));
    m_save->setText(literalButtonText(tr(QStringLiteral("onboarding.certStep1Download"))));
    m_saved->setText(literalButtonText(tr(QStringLiteral("onboarding.certStep1Done"))));
    // Each label brings its own key, so the list can grow without a change here.
    for (QLabel *item : std::as_const(m_items))
        item->setText(tr(item->property("dictionaryKey").toString()));
    m_testCaption->setText(tr(QStringLiteral("onboarding.testConnection")));
    m_hint->setText(tr(QStringLiteral("onboarding.connectionHint")));
    m_continue->setText(literalButtonText(tr(QStringLiteral("onboarding.continuePrinter")) + QStringLiteral(" →")));
    m_done->setText(literalButtonText(tr(QStringLiteral("common.done"))));
    m_skipPrinterSetup->setText(literalButtonText(tr(QStringLiteral("onboarding.skipPrinterSetup"))));
    m_skipLater->setText(literalButtonText(tr(QStringLiteral("onboarding.skipLater"))));
    // The saved path's line, the status and the test button's text depend on the language too, but
    // also on the page's state, so they are set there.
    refresh();
}

// Sets every varying part from the fields alone and keeps no record of what was shown before, so
// it can follow any change of state or language.
void CertificateStep::refresh()
{
    const Translator tr = m_context.tr();
    // Asked before the buttons are swapped: hiding a focused widget moves the focus elsewhere, and
    // a keyboard user would lose their place. The focus is passed on only if it was on m_save.
    const bool saveHadFocus = QApplication::focusWidget() == m_save;
    m_save->setVisible(!m_certificateSaved);
    m_saved->setVisible(m_certificateSaved);
    if (saveHadFocus && m_certificateSaved)
        m_saved->setFocus(Qt::OtherFocusReason);
    m_savedTo->setVisible(m_certificateSaved);
    if (m_certificateSaved) {
        const QString line = tr(QStringLiteral("settings.savedTo"), { { QStringLiteral("path"), m_savedPath } });
        // Cut in the middle, so that both the start of the line and the file name at its end stay
        // readable; the tooltip and the accessible name carry the path in full. The 36 taken off
        // equals the badge (24) plus the gap between the columns (12).
        m_savedTo->setText(m_savedTo->fontMetrics().elidedText(line, Qt::ElideMiddle, columnWidth - 36));
        m_savedTo->setToolTip(m_savedPath);
        m_savedTo->setAccessibleName(line);
    }

    const TestStatusSign sign = testStatusSign(m_status);
    const QColor colour = toneColour(sign.tone);
    // A status without an icon gets a grey ring of the same size, so the text beside it does not
    // shift.
    m_statusSign->setPixmap(sign.iconName.isEmpty()
            ? greyRing(statusSignSize, devicePixelRatioF())
            : iconPixmap(sign.iconName, colour, statusSignSize, devicePixelRatioF()));
    m_statusText->setText(tr(sign.textKey));
    QPalette statusPalette = m_statusText->palette();
    statusPalette.setColor(QPalette::WindowText, colour);
    m_statusText->setPalette(statusPalette);

    const TestButtonState button = testButtonState(m_status);
    m_test->setText(literalButtonText(tr(button.textKey)));
    setButtonBusy(m_test, button.busy);
    m_test->setEnabled(button.enabled);
    m_hint->setVisible(showsConnectionHint(m_status));

    // The buttons come in two pairs, a filled button with a link under it: continue and skip the
    // printer setup, or done and skip for now. One flag drives all four, so exactly one pair
    // shows.
    const Step2Ways ways = step2Ways(m_status);
    m_continue->setVisible(ways.continueToPrinters);
    m_skipPrinterSetup->setVisible(ways.continueToPrinters);
    m_done->setVisible(!ways.continueToPrinters);
    m_skipLater->setVisible(!ways.continueToPrinters);
}

// Reads the text, then saves it. A failure in either step leaves the fields as they were, so a
// certificate saved earlier still shows as saved, with the error below it.
QCoro::Task<> CertificateStep::saveCertificate()
{
    const QPointer<CertificateStep> self(this);
    try {
        // Nothing of the page is used between this wait and the check of `self`, as the page may
        // be deleted during either wait.
        const QString content = co_await readCertificateText(m_context.installation);
        const QString path = co_await native::save_certificate(content);
        if (!self)
            co_return;
        m_certificateSaved = true;
        m_savedPath = path;
        m_certificateError->hide();
        refresh();
    } catch (const Error &error) {
        // Logged even when the page is gone and can no longer show it.
        qCritical().noquote() << "Failed to save certificate:" << error.message();
        if (self) {
            m_certificateError->setText(error.message());
            // An error with an empty message would leave a blank line in the layout, so its label
            // stays hidden.
            m_certificateError->setVisible(!error.message().isEmpty());
        }
    }
    // Sent after success and failure alike, so a listener learns that the attempt is over, not how
    // it went.
    if (self)
        Q_EMIT certificateSaveEnded();
}

QCoro::Task<> CertificateStep::testConnection()
{
    // One test at a time: a second call returns at once and leaves the result to the first.
    if (m_status == TestStatus::Testing)
        co_return;
    const QPointer<CertificateStep> self(this);
    // The button is disabled while testing, which moves the focus away; bring the keyboard user
    // back to where the result is.
    const bool testHadFocus = m_test->hasFocus();
    // Set before the wait, so that the check above stops a second call and refresh() shows the
    // button as busy in the meantime.
    m_status = TestStatus::Testing;
    refresh();
    const bool ensured = co_await printing::ensureQzConnection();
    // The state is asked for again after the wait, and testOutcome() weighs both answers rather
    // than the first alone.
    const bool connectedAfter = printing::isQzConnected();
    if (!self)
        co_return;
    m_status = testOutcome(ensured, connectedAfter);
    refresh();
    // Follows refresh(), which decides whether the target is visible and enabled; a disabled
    // button cannot take the focus. Success leads on to the continue button, any other outcome
    // back to the test button for another try.
    if (testHadFocus)
        (m_status == TestStatus::Connected ? m_continue : m_test)->setFocus(Qt::OtherFocusReason);
}

} // namespace lumbra::ui
