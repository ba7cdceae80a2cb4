/*
 * Shows the update card and keeps it in step with the check result, the checking flag and the
 * language. The constructor builds the widgets; setCheck, setChecking and the translator's
 * callback all go through retranslate, which rewrites the texts and visibility from m_check and
 * m_checking. The gate runs no check itself: a click leaves as checkAgainRequested, and the owner
 * reports back through setChecking and setCheck. The download link opens in a detached coroutine.
 */
#include "ui/root/updategate.h"

#include "native/detach.h"
#include "native/error.h"
#include "native/nativeservices.h"
#include "storage/appstate.h"
#include "ui/i18n.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

namespace {

// Plain text keeps markup in a value from being rendered, which matters for the version texts that
// come from the manifest.
QLabel *makeText(TextRole role, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

// Nobody waits for the browser; a failure to start it goes to the console.
QCoro::Task<> openInBrowser(QString url)
{
    // url is a copy held by the coroutine, so replacing m_check or closing the gate during the
    // wait does not affect it.
    try {
        co_await native::open_url(url);
    } catch (const Error &error) {
        qWarning("Could not open the download link: %s", qUtf8Printable(error.message()));
    }
}

} // namespace

// The state is kept as a reference and must outlive the gate; the check is the gate's own copy.
UpdateGate::UpdateGate(const storage::AppState &state, UpdateCheck check, QWidget *parent)
    : QWidget(parent), m_state(state), m_check(std::move(check))
{
    setObjectName(QStringLiteral("updateGate"));
    auto *card = new Card(this);
    card->setObjectName(QStringLiteral("updateCard"));
    card->setFixedWidth(460);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *sign = new QLabel(card);
    sign->setObjectName(QStringLiteral("updateSign"));
    m_title = makeText(TextRole::Title, "updateTitle", card);
    m_title->setWordWrap(false);
    titleRow->addWidget(sign);
    titleRow->addWidget(m_title, 1);

    m_description = makeText(TextRole::Body, "updateDescription", card);
    m_current = makeText(TextRole::Hint, "updateCurrentVersion", card);
    m_minimum = makeText(TextRole::Hint, "updateMinimumVersion", card);
    m_latest = makeText(TextRole::Hint, "updateLatestVersion", card);
    auto *versions = new QVBoxLayout;
    versions->setSpacing(4);
    versions->addWidget(m_current);
    versions->addWidget(m_minimum);
    versions->addWidget(m_latest);

    m_download = makeButton(ButtonKind::Filled, QString(), card);
    m_download->setObjectName(QStringLiteral("updateDownload"));
    setButtonIcon(m_download, QStringLiteral("download"));
    m_downloadHint = makeText(TextRole::Hint, "updateDownloadHint", card);
    m_contactHint = makeText(TextRole::Hint, "updateContactHint", card);
    m_checkAgain = makeButton(ButtonKind::Outlined, QString(), card);
    m_checkAgain->setObjectName(QStringLiteral("updateCheckAgain"));
    setButtonIcon(m_checkAgain, QStringLiteral("refresh-cw"));

    QVBoxLayout *body = card->body();
    body->addLayout(titleRow);
    body->addWidget(m_description);
    body->addLayout(versions);
    body->addSpacing(4);
    body->addWidget(m_download);
    body->addWidget(m_downloadHint);
    body->addWidget(m_contactHint);
    body->addWidget(m_checkAgain);

    // Stretches rather than alignment, so that the card's height follows its wrapped texts.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);

    connect(m_download, &QPushButton::clicked, this, &UpdateGate::openDownload);
    // Clicks while m_checking is set are dropped, so the gate asks for no second check before the
    // first has ended.
    connect(m_checkAgain, &QPushButton::clicked, this, [this] {
        if (!m_checking)
            Q_EMIT checkAgainRequested();
    });

    // Drawn once for the palette and pixel ratio of this moment; retranslate does not redraw it.
    sign->setPixmap(
        iconPixmap(QStringLiteral("triangle-alert"), palette().color(QPalette::WindowText), 24, devicePixelRatioF()));
    // The labels and buttons used by retranslate have to exist by now, as their pointers have no
    // initial values.
    Translator(m_state).bind(this, [this] { retranslate(); });
}

// The checking flag stays as it is, so a new result alone does not end the busy state; that takes
// setChecking(false).
void UpdateGate::setCheck(UpdateCheck check)
{
    m_check = std::move(check);
    retranslate();
}

void UpdateGate::setChecking(bool checking)
{
    // A busy button gives up the keyboard focus; it takes it back when the check has ended.
    if (checking)
        m_refocus = m_checkAgain->hasFocus();
    // Set before retranslate, which picks the button's text by it.
    m_checking = checking;
    setButtonBusy(m_checkAgain, checking);
    retranslate();
    // m_refocus was noted before the button became busy; if the focus was elsewhere then, it is
    // left alone.
    if (!checking && m_refocus)
        m_checkAgain->setFocus();
}

void UpdateGate::retranslate()
{
    const Translator tr(m_state);
    const auto version = [](const QString &value) {
        return TranslationValues { { QStringLiteral("version"), value } };
    };
    m_title->setText(tr(QStringLiteral("update.title")));
    m_description->setText(tr(QStringLiteral("update.description")));
    m_current->setText(tr(QStringLiteral("update.currentVersion"), version(m_check.currentVersion)));
    // The required and latest versions are the manifest's texts.
    m_minimum->setText(tr(QStringLiteral("update.minimumVersion"), version(isolated(m_check.minimumVersion))));
    // The manifest may lack a latest version; its line is then hidden and the empty string is not
    // seen.
    m_latest->setVisible(m_check.latestVersion.has_value());
    m_latest->setText(
        tr(QStringLiteral("update.latestVersion"), version(isolated(m_check.latestVersion.value_or(QString())))));

    // One test decides between the download button with its hint and the contact hint, so exactly
    // one of the two is offered.
    const bool canDownload = m_check.downloadUrl.has_value();
    m_download->setVisible(canDownload);
    // The keyboard starts on the main action: the download when there is one.
    setFocusProxy(canDownload ? m_download : m_checkAgain);
    m_downloadHint->setVisible(canDownload);
    m_contactHint->setVisible(!canDownload);
    m_download->setText(tr(QStringLiteral("update.download")));
    m_downloadHint->setText(tr(QStringLiteral("update.downloadHint")));
    m_contactHint->setText(tr(QStringLiteral("update.contactHint")));
    m_checkAgain->setText(tr(m_checking ? QStringLiteral("update.checking") : QStringLiteral("update.checkAgain")));
}

void UpdateGate::openDownload()
{
    // The button is hidden without a link, but the slot guards the dereference by itself.
    if (!m_check.downloadUrl)
        return;
    // Runs on by itself; the gate does not wait for the browser.
    detach(openInBrowser(*m_check.downloadUrl));
}

} // namespace lumbra::ui
