/*
 * Turns the state of the scan poller into two rows and a dialog, and carries the user's answers
 * back to it. Two of the poller's signals lead to showState(), which works everything out again
 * from the poller and the app state; the third opens the question, whose result goes to
 * answerCatchUp(). Nothing here listens to the switch or the network, so whoever changes them has
 * to call showState().
 */
#include "ui/participants/scanstatus.h"

#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/dialogframe.h"
#include "ui/widgets/notice.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumbra::ui {

ScanStatus::ScanStatus(ScreenContext context, ScanPoller *poller, QWidget *parent)
    : QWidget(parent), m_context(context), m_poller(poller), m_failing(new Notice(NoticeKind::Amber, this)),
      m_resumeRow(new QWidget(this)), m_resumeText(new Notice(NoticeKind::Blue, m_resumeRow)),
      m_resume(makeButton(ButtonKind::Filled, {}, m_resumeRow))
{
    setObjectName(QStringLiteral("scanStatus"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_failing->setObjectName(QStringLiteral("scanFailingBanner"));
    m_failing->setIconName(QStringLiteral("radio"));
    layout->addWidget(m_failing);
    m_resumeRow->setObjectName(QStringLiteral("scanResumeNotice"));
    auto *row = new QHBoxLayout(m_resumeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_resumeText->setIconName(QStringLiteral("info"));
    row->addWidget(m_resumeText, 1);
    m_resume->setObjectName(QStringLiteral("scanResumeButton"));
    row->addWidget(m_resume, 0, Qt::AlignVCenter);
    layout->addWidget(m_resumeRow);

    // The click does not hide the row itself: resume() turns the switch on, and the row goes once
    // setConditions() drops the offer and emits resumeOfferChanged.
    connect(m_resume, &QPushButton::clicked, m_poller, &ScanPoller::resume);
    connect(m_poller, &ScanPoller::reachChanged, this, &ScanStatus::showState);
    connect(m_poller, &ScanPoller::resumeOfferChanged, this, &ScanStatus::showState);
    connect(m_poller, &ScanPoller::catchUpWaiting, this, &ScanStatus::askCatchUp);
    retranslate();
}

bool ScanStatus::isFailing() const
{
    // The poller keeps its failing time through an offline pause, so without the other two checks
    // the banner would blame failing polls while none are sent.
    return m_poller->failingSinceMs().has_value() && m_context.state.scanToPrint() && m_context.state.isOnline();
}

void ScanStatus::retranslate()
{
    const Translator tr = m_context.tr();
    m_resumeText->setText(tr(QStringLiteral("scan.resume")));
    m_resume->setText(literalButtonText(tr(QStringLiteral("scan.resumeButton"))));
    // The failing banner's text holds a time, so it is written there and not above.
    showState();
}

void ScanStatus::showState()
{
    const Translator tr = m_context.tr();
    const bool failing = isFailing();
    if (failing) {
        const QDateTime since = QDateTime::fromMSecsSinceEpoch(*m_poller->failingSinceMs()).toLocalTime();
        m_failing->setText(tr(QStringLiteral("scan.failing"),
            { { QStringLiteral("time"), QLocale::c().toString(since.time(), QStringLiteral("HH:mm")) } }));
    }
    m_failing->setVisible(failing);
    m_resumeRow->setVisible(m_poller->resumeOffered() && !m_context.state.scanToPrint());
    m_resume->setEnabled(m_context.state.isOnline());
    // isVisible() would be false for the row as long as this widget is hidden, and the widget
    // could then never show itself again for an offer; isVisibleTo() leaves the widget's own state
    // out.
    setVisible(failing || m_resumeRow->isVisibleTo(this));
    Q_EMIT changed();
}

// `count` covers all badges held so far, not just the latest: with 30 waiting and 4 more found,
// the new dialog asks about 34.
void ScanStatus::askCatchUp(qsizetype count)
{
    // A second catch-up while the first is still asked: one question for all of them.
    if (m_question) {
        // Set before close(), because closing rejects the dialog and emits finished at once; the
        // handler below would then answer no and the poller would drop the held badges.
        m_question->setProperty("replaced", true);
        m_question->close();
    }
    const Translator tr = m_context.tr();
    auto *dialog = new DialogFrame(window());
    m_question = dialog;
    dialog->setObjectName(QStringLiteral("catchUpDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setTitle(tr(QStringLiteral("scan.catchUpTitle")));
    const TranslationValues values { { QStringLiteral("count"), count } };
    auto *text = new QLabel(tr(QStringLiteral("scan.catchUpQuestion"), values), dialog);
    text->setObjectName(QStringLiteral("catchUpText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    setTextRole(text, TextRole::Subtitle);
    dialog->body()->addWidget(text);
    auto *skip = makeButton(ButtonKind::Outlined, literalButtonText(tr(QStringLiteral("scan.catchUpSkip"))), dialog);
    skip->setObjectName(QStringLiteral("catchUpSkip"));
    auto *print
        = makeButton(ButtonKind::Filled, literalButtonText(tr(QStringLiteral("scan.catchUpPrint"), values)), dialog);
    print->setObjectName(QStringLiteral("catchUpPrint"));
    setButtonIcon(print, QStringLiteral("printer"));
    dialog->buttons()->addWidget(skip);
    dialog->buttons()->addWidget(print);
    connect(skip, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(print, &QPushButton::clicked, dialog, &QDialog::accept);
    const QPointer<ScanPoller> poller(m_poller);
    // Any result but Accepted answers no. The held badges are then gone for this run, since the
    // tracker has already marked their scans as seen.
    connect(dialog, &QDialog::finished, m_poller, [poller, dialog](int result) {
        // Closed to make way for a newer question: that one answers for these badges too.
        if (poller && !dialog->property("replaced").toBool())
            poller->answerCatchUp(result == QDialog::Accepted);
    });
    // Returns at once, so polling goes on behind the question and may bring a second one.
    dialog->open();
    print->setFocus();
}

} // namespace lumbra::ui
