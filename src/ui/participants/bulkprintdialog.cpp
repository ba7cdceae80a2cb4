/*
 * Drives a bulk badge run through three pages: choosing, running and ended. start() takes the
 * chosen positions and, for a PDF, a path, shows the running page and lets orderThenRun sort on a
 * worker before runOrdered hands the badges to m_runner. The runner's signals come back to
 * showProgress and showOutcome, and a failed job's button enters again through startRun, without
 * sorting. A cancel can fall before the runner starts, so m_cancelledEarly carries it across the
 * sorting. Closing is refused from showRunning until showOutcome.
 */
#include "ui/participants/bulkprintdialog.h"

#include "native/detach.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace lumbra::ui {

namespace {

// The values are page indexes of m_pages, so the constructor has to add the pages in this order.
enum Page { Choose, Running, Ended };

// Shared by the rows and the height of their list, which has room for one to four: 2 types give 2
// x 28 + 10 = 66 px, 7 types give 4 x 28 + 10 = 122 px. The 10 equals the list's padding and
// border, 2 x (4 + 1).
constexpr int TYPE_ROW_HEIGHT = 28;

QLabel *sectionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    setTextRole(label, TextRole::SectionLabel);
    return label;
}

QRadioButton *radio(const char *name, QWidget *parent)
{
    auto *button = new QRadioButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Whatever is not a letter, a number or a hyphen becomes a blank, and each run of blanks one
// hyphen: "Spring Fair: Day 1/2" gives "Spring-Fair-Day-1-2-badges.pdf". Path separators thus
// cannot get into the name, and "***" leaves nothing and gives "badges.pdf".
QString pdfFileName(const QString &eventName)
{
    QString safe;
    for (const QChar c : eventName)
        safe.append(c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char(' '));
    safe = safe.simplified().replace(QLatin1Char(' '), QLatin1Char('-'));
    return (safe.isEmpty() ? QStringLiteral("badges") : safe + QStringLiteral("-badges")) + QStringLiteral(".pdf");
}

} // namespace

// The model is kept by reference and must outlive the dialog. The widgets are made before any
// signal is connected, because the handlers use them.
BulkPrintDialog::BulkPrintDialog(ScreenContext context, const ParticipantListModel &model, BulkBadgeSource source,
    QString eventName, QWidget *parent)
    : DialogFrame(parent), m_context(context), m_model(model), m_source(std::move(source)),
      m_eventName(std::move(eventName)), m_runner(new BulkPrintRunner(this))
{
    setObjectName(QStringLiteral("bulkPrintDialog"));
    setPanelWidth(480);
    m_pages = new QStackedWidget(this);
    body()->addWidget(m_pages);

    auto *choose = new QWidget(m_pages);
    auto *chooseLayout = new QVBoxLayout(choose);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    chooseLayout->setSpacing(6);
    m_whichLabel = sectionLabel(choose);
    chooseLayout->addWidget(m_whichLabel);
    // The radio buttons of both questions share one parent, where Qt would make them all
    // exclusive; a group for each keeps the choice of badges apart from the choice of destination.
    auto *which = new QButtonGroup(choose);
    m_whichAll = radio("bulkWhichAll", choose);
    m_whichNotPrinted = radio("bulkWhichNotPrinted", choose);
    m_whichTypes = radio("bulkWhichTicketTypes", choose);
    m_whichSearch = radio("bulkWhichSearch", choose);
    m_types = new QListWidget(choose);
    m_types->setObjectName(QStringLiteral("bulkTicketTypes"));
    m_types->setSelectionMode(QAbstractItemView::NoSelection);
    // Read once from the model as the dialog is made. The item text is the type name itself, which
    // choice() reads back, so it must not be translated or decorated.
    for (const QString &type : ticketTypesOf(m_model.entries())) {
        auto *item = new QListWidgetItem(type, m_types);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, TYPE_ROW_HEIGHT));
    }
    m_types->setFrameShape(QFrame::NoFrame);
    m_types->setStyleSheet(
        QStringLiteral("#bulkTicketTypes { border: 1px solid %1; border-radius: %2px; padding: 4px; }")
            .arg(themeTokens().border.name())
            .arg(themeTokens().radius));
    // Four rows show; more scroll.
    m_types->setFixedHeight(std::min(4, std::max(1, m_types->count())) * TYPE_ROW_HEIGHT + 10);
    m_whichTypes->setEnabled(m_types->count() > 0);
    m_types->setVisible(m_types->count() > 0);
    for (QRadioButton *button : { m_whichAll, m_whichNotPrinted, m_whichTypes }) {
        which->addButton(button);
        chooseLayout->addWidget(button);
    }
    auto *typesRow = new QHBoxLayout;
    typesRow->setContentsMargins(24, 0, 0, 0);
    typesRow->addWidget(m_types);
    chooseLayout->addLayout(typesRow);
    which->addButton(m_whichSearch);
    chooseLayout->addWidget(m_whichSearch);
    // Comes before the connections: the toggle would otherwise call updateCount before m_count and
    // m_start are made.
    m_whichAll->setChecked(true);

    chooseLayout->addSpacing(10);
    m_orderLabel = sectionLabel(choose);
    chooseLayout->addWidget(m_orderLabel);
    m_order = new QComboBox(choose);
    m_order->setObjectName(QStringLiteral("bulkOrder"));
    m_order->setFocusPolicy(Qt::StrongFocus);
    // The texts are empty until retranslate sets them by position, so this order must match
    // orderKeys there. The enum value travels as item data, from which start() reads it.
    for (const BulkOrder order :
        { BulkOrder::LastName, BulkOrder::FirstName, BulkOrder::Company, BulkOrder::ListOrder })
        m_order->addItem(QString(), int(order));
    m_orderLabel->setBuddy(m_order);
    chooseLayout->addWidget(m_order);

    chooseLayout->addSpacing(10);
    m_whereLabel = sectionLabel(choose);
    chooseLayout->addWidget(m_whereLabel);
    auto *where = new QButtonGroup(choose);
    m_wherePrinters = radio("bulkWherePrinters", choose);
    m_wherePdf = radio("bulkWherePdf", choose);
    for (QRadioButton *button : { m_wherePrinters, m_wherePdf }) {
        where->addButton(button);
        chooseLayout->addWidget(button);
    }
    // Decided once, at opening: with no printer set, the printer option is off and PDF is
    // preselected, so a destination is checked either way.
    const bool hasPrinters = !m_context.state.badgeSettings().printer.printerNames.isEmpty();
    m_wherePrinters->setEnabled(hasPrinters);
    (hasPrinters ? m_wherePrinters : m_wherePdf)->setChecked(true);

    chooseLayout->addSpacing(10);
    m_count = new QLabel(choose);
    m_count->setObjectName(QStringLiteral("bulkCount"));
    m_count->setTextFormat(Qt::PlainText);
    setTextRole(m_count, TextRole::Heading);
    chooseLayout->addWidget(m_count);
    m_pages->addWidget(choose);

    auto *running = new QWidget(m_pages);
    auto *runningLayout = new QVBoxLayout(running);
    runningLayout->setContentsMargins(0, 0, 0, 0);
    runningLayout->setSpacing(8);
    m_progressText = new QLabel(running);
    m_progressText->setObjectName(QStringLiteral("bulkProgressText"));
    m_progressText->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(running);
    m_bar->setObjectName(QStringLiteral("bulkProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    runningLayout->addWidget(m_progressText);
    runningLayout->addWidget(m_bar);
    runningLayout->addStretch();
    m_pages->addWidget(running);

    auto *ended = new QWidget(m_pages);
    auto *endedLayout = new QVBoxLayout(ended);
    endedLayout->setContentsMargins(0, 0, 0, 0);
    endedLayout->setSpacing(8);
    m_summary = new QLabel(ended);
    m_summary->setObjectName(QStringLiteral("bulkSummary"));
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    setTextRole(m_summary, TextRole::Heading);
    endedLayout->addWidget(m_summary);
    m_failuresTitle = sectionLabel(ended);
    endedLayout->addWidget(m_failuresTitle);
    m_failures = new QVBoxLayout;
    m_failures->setSpacing(6);
    endedLayout->addLayout(m_failures);
    endedLayout->addStretch();
    m_pages->addWidget(ended);

    m_close = makeButton(ButtonKind::Outlined, {}, this);
    m_close->setObjectName(QStringLiteral("bulkClose"));
    m_start = makeButton(ButtonKind::Filled, {}, this);
    m_start->setObjectName(QStringLiteral("bulkStart"));
    setButtonIcon(m_start, QStringLiteral("printer"));
    m_cancelRun = makeButton(ButtonKind::Outlined, {}, this);
    m_cancelRun->setObjectName(QStringLiteral("bulkCancel"));
    m_done = makeButton(ButtonKind::Filled, {}, this);
    m_done->setObjectName(QStringLiteral("bulkDone"));
    buttons()->addStretch();
    for (QPushButton *button : { m_close, m_start, m_cancelRun, m_done })
        buttons()->addWidget(button);

    connect(which, &QButtonGroup::buttonToggled, this, [this] { updateCount(); });
    // A full retranslate, since the start button's text depends on the destination.
    connect(where, &QButtonGroup::buttonToggled, this, [this] { retranslate(); });
    connect(m_types, &QListWidget::itemChanged, this, [this] {
        // Ticking a type means printing by type.
        m_whichTypes->setChecked(true);
        // Needed for a second tick: m_whichTypes is then checked already, so setChecked emits
        // nothing and no count would follow.
        updateCount();
    });
    connect(&m_model, &ParticipantListModel::printedCountChanged, this, [this] {
        // A job's records come in a burst: one count for all of them, and none while printing.
        if (m_countDue || m_pages->currentIndex() != Choose)
            return;
        m_countDue = true;
        // A zero timer runs once the events at hand are done, and m_countDue swallows further
        // signals until then. The page is checked again there, as a run may have started in
        // between.
        QTimer::singleShot(0, this, [this] {
            m_countDue = false;
            if (m_pages->currentIndex() == Choose)
                updateCount();
        });
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_start, &QPushButton::clicked, this, [this] { start(); });
    connect(m_cancelRun, &QPushButton::clicked, this, [this] {
        // While orderThenRun still sorts, the runner has nothing to cancel; the flag is read when
        // the sorting is done.
        if (m_runner->isRunning())
            m_runner->cancel();
        else
            m_cancelledEarly = true;
        // The busy state lasts until the next showRunning and also keeps retranslate from putting
        // the plain cancel text back.
        setButtonBusy(m_cancelRun, true);
        m_cancelRun->setText(literalButtonText(m_context.tr()(QStringLiteral("bulk.cancelling"))));
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_runner, &BulkPrintRunner::progressed, this, &BulkPrintDialog::showProgress);
    connect(m_runner, &BulkPrintRunner::finished, this, &BulkPrintDialog::showOutcome);
    m_context.tr().bind(this, [this] { retranslate(); });
    showPage(Choose);
}

void BulkPrintDialog::retranslate()
{
    const Translator tr = m_context.tr();
    setTitle(tr(QStringLiteral("bulk.title")));
    m_whichLabel->setText(tr(QStringLiteral("bulk.which")));
    m_whichAll->setText(literalButtonText(tr(QStringLiteral("bulk.whichAll"))));
    m_whichNotPrinted->setText(literalButtonText(tr(QStringLiteral("bulk.whichNotPrinted"))));
    m_whichTypes->setText(literalButtonText(tr(QStringLiteral("bulk.whichTicketTypes"))));
    m_whichSearch->setText(literalButtonText(tr(QStringLiteral("bulk.whichSearch"))));
    m_orderLabel->setText(tr(QStringLiteral("bulk.order")));
    // One key per row of m_order, in the order in which the constructor adds them; a new order
    // needs an entry in both places, or the loop reads past the array.
    const char *orderKeys[] = { "bulk.orderLastName", "bulk.orderFirstName", "bulk.orderCompany", "bulk.orderList" };
    for (int i = 0; i < m_order->count(); ++i)
        m_order->setItemText(i, tr(QString::fromLatin1(orderKeys[i])));
    m_whereLabel->setText(tr(QStringLiteral("bulk.where")));
    const QStringList printers = m_context.state.badgeSettings().printer.printerNames;
    m_wherePrinters->setText(literalButtonText(printers.isEmpty()
            ? tr(QStringLiteral("bulk.noPrinters"))
            : tr(QStringLiteral("bulk.wherePrinters"),
                { { QStringLiteral("printer"), isolated(printers.join(QStringLiteral(", "))) } })));
    m_wherePdf->setText(literalButtonText(tr(QStringLiteral("bulk.wherePdf"))));
    m_close->setText(literalButtonText(tr(QStringLiteral("common.cancel"))));
    m_start->setText(literalButtonText(
        tr(m_wherePdf->isChecked() ? QStringLiteral("bulk.startPdf") : QStringLiteral("bulk.startPrint"))));
    if (!isButtonBusy(m_cancelRun))
        m_cancelRun->setText(literalButtonText(tr(QStringLiteral("common.cancel"))));
    m_done->setText(literalButtonText(tr(QStringLiteral("common.done"))));
    m_failuresTitle->setText(tr(QStringLiteral("bulk.failuresTitle")));
    updateCount();
}

BulkChoice BulkPrintDialog::choice() const
{
    BulkChoice choice;
    if (m_whichNotPrinted->isChecked())
        choice.which = BulkWhich::NotPrinted;
    else if (m_whichTypes->isChecked())
        choice.which = BulkWhich::TicketTypes;
    else if (m_whichSearch->isChecked())
        choice.which = BulkWhich::SearchResult;
    for (int i = 0; i < m_types->count(); ++i)
        if (m_types->item(i)->checkState() == Qt::Checked)
            choice.ticketTypes.insert(m_types->item(i)->text());
    return choice;
}

QList<qsizetype> BulkPrintDialog::chosenInListOrder() const
{
    const QList<BadgeEntry> &entries = m_model.entries();
    // The rows shown are entries of the model's own list: their places in it are their positions.
    QList<qsizetype> shown;
    shown.reserve(m_model.rowCount());
    // entryAt must return a reference into entries(), because the position comes from subtracting
    // addresses: a row that shows the entry at position 5 gives 5. A copy would give a meaningless
    // number.
    for (int row = 0; row < m_model.rowCount(); ++row)
        shown.append(&m_model.entryAt(row) - entries.constData());
    return chooseBadges(
        entries, shown, [this](const BadgeEntry &entry) { return m_model.markOf(entry); }, choice());
}

QList<qsizetype> BulkPrintDialog::chosenBadges() const
{
    return orderBadges(m_model.entries(), chosenInListOrder(), BulkOrder(m_order->currentData().toInt()),
        collatorFor(m_context.state.language()));
}

// Only counts, without sorting, as it runs at every toggle and tick. The start button is off at
// zero, and start() checks again for itself.
void BulkPrintDialog::updateCount()
{
    const qsizetype count = chosenInListOrder().size();
    m_count->setText(badgeCountText(count, m_context.tr()));
    m_start->setEnabled(count > 0);
}

void BulkPrintDialog::start()
{
    const QList<qsizetype> chosen = chosenInListOrder();
    if (chosen.isEmpty())
        return;
    const bool toFile = m_wherePdf->isChecked();
    QString path;
    if (toFile) {
        const QString suggested = pdfFileName(m_eventName);
        // m_choose, when set, answers in place of the file dialog. An empty path from either
        // leaves the dialog on the choosing page.
        if (m_choose) {
            path = m_choose(suggested);
        } else {
            const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            path = QFileDialog::getSaveFileName(this, m_context.tr()(QStringLiteral("bulk.wherePdf")),
                QDir(folder).filePath(suggested), QStringLiteral("PDF (*.pdf)"));
        }
        if (path.isEmpty())
            return;
    }
    // The progress shows at once; the badges are put in order meanwhile.
    showRunning(chosen.size());
    detach(orderThenRun(this, m_model.entries(), chosen, BulkOrder(m_order->currentData().toInt()),
        m_context.state.language(), toFile, path));
}

// Takes its arguments by value, since the coroutine goes on after start() has returned, and the
// dialog as a QPointer, since it may be deleted during the wait.
QCoro::Task<> BulkPrintDialog::orderThenRun(QPointer<BulkPrintDialog> self, QList<BadgeEntry> entries,
    QList<qsizetype> chosen, BulkOrder order, QString language, bool toFile, QString path)
{
    // Collating thousands of names, and the collator's first start, would stall the window.
    QFuture<QList<BadgeEntry>> ordering
        = QtConcurrent::run([entries = std::move(entries), chosen = std::move(chosen), order, language] {
              // Runs on a pool thread, so it uses only what was captured and touches neither the
              // dialog nor the model. The positions turn into copies of the entries here.
              QList<BadgeEntry> badges;
              badges.reserve(chosen.size());
              for (const qsizetype i : orderBadges(entries, chosen, order, collatorFor(language)))
                  badges.append(entries.at(i));
              return badges;
          });
    // The event loop goes on during this wait, so the dialog can be destroyed or Cancel clicked;
    // both are checked before the run begins.
    QList<BadgeEntry> badges = co_await ordering;
    if (!self)
        co_return;
    // The runner was not started and will not report an end, so the outcome is made here and shown
    // the same way. The total is known, since the sorting ran to its end.
    if (self->m_cancelledEarly) {
        BulkOutcome outcome;
        outcome.end = BulkEnd::Cancelled;
        outcome.toFile = toFile;
        outcome.total = badges.size();
        self->showOutcome(outcome);
        co_return;
    }
    self->runOrdered(std::move(badges), toFile, path);
}

void BulkPrintDialog::startRun(QList<BadgeEntry> badges, bool toFile, const QString &path)
{
    showRunning(badges.size());
    runOrdered(std::move(badges), toFile, path);
}

// Resets what an earlier run has left, as a reprint comes here after a run that may have been
// cancelled. The clock starts before showProgress reads it, and its time includes the sorting.
void BulkPrintDialog::showRunning(qsizetype total)
{
    m_cancelledEarly = false;
    setButtonBusy(m_cancelRun, false);
    m_cancelRun->setText(literalButtonText(m_context.tr()(QStringLiteral("common.cancel"))));
    setCloseRefused(true);
    showPage(Running);
    m_clock.start();
    showProgress(0, total);
}

void BulkPrintDialog::runOrdered(QList<BadgeEntry> badges, bool toFile, const QString &path)
{
    // The printers are read at this moment, so a change of settings since the dialog opened
    // counts.
    if (toFile)
        m_runner->startSaving(std::move(badges), m_source, path);
    else
        m_runner->startPrinting(std::move(badges), m_source, m_context.state.badgeSettings().printer);
}

void BulkPrintDialog::showProgress(qsizetype done, qsizetype total)
{
    // Qt shows a moving busy bar for a range of 0 to 0; with at least 1 as the maximum, a total of
    // 0 gives a plain empty bar.
    m_bar->setRange(0, int(std::max<qsizetype>(1, total)));
    m_bar->setValue(int(done));
    const std::optional<qint64> left = m_clock.isValid() ? remainingMs(done, total, m_clock.elapsed()) : std::nullopt;
    m_progressText->setText(progressText(done, total, left, m_context.tr()));
}

void BulkPrintDialog::showOutcome(const BulkOutcome &outcome)
{
    const Translator tr = m_context.tr();
    setCloseRefused(false);
    if (!outcome.fileError.isEmpty())
        m_summary->setText(
            tr(QStringLiteral("prints.exportFailed"), { { QStringLiteral("message"), outcome.fileError } }));
    else
        m_summary->setText(endText(outcome.end, outcome.toFile, outcome.done, outcome.total, tr));

    // Removes the rows of an earlier run. The layout item does not own its widget, so both are
    // deleted, the widget first because the item leads to it.
    while (QLayoutItem *item = m_failures->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const BulkFailure &failure : outcome.failures) {
        auto *row = new QWidget(m_pages);
        row->setObjectName(QStringLiteral("bulkFailure"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *text = new QLabel(row);
        text->setObjectName(QStringLiteral("bulkFailureText"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        // Calls first() and last(), so a failure must hold at least one badge. Three failed badges
        // are described by their count and the first and last name; a single one takes its own
        // text.
        const TranslationValues values { { QStringLiteral("count"), countText(failure.badges.size(), tr.language()) },
            { QStringLiteral("from"), isolated(failure.badges.first().displayName) },
            { QStringLiteral("to"), isolated(failure.badges.last().displayName) },
            { QStringLiteral("message"), failure.message } };
        text->setText(
            tr(failure.badges.size() == 1 ? QStringLiteral("bulk.failedBadge") : QStringLiteral("bulk.failedJob"),
                values));
        auto *reprint = makeButton(ButtonKind::Outlined, literalButtonText(tr(QStringLiteral("prints.reprint"))), row);
        reprint->setObjectName(QStringLiteral("bulkReprint"));
        setButtonIcon(reprint, QStringLiteral("printer"));
        // The button outlives outcome, so its handler keeps its own copy of the badges. It passes
        // false and no path: a reprint goes to the printers.
        const QList<BadgeEntry> badges = failure.badges;
        connect(reprint, &QPushButton::clicked, this, [this, badges] { startRun(badges, false, {}); });
        line->addWidget(text, 1);
        line->addWidget(reprint, 0, Qt::AlignTop);
        m_failures->addWidget(row);
    }
    m_failuresTitle->setVisible(!outcome.failures.isEmpty());
    showPage(Ended);
}

void BulkPrintDialog::showPage(int page)
{
    m_pages->setCurrentIndex(page);
    m_close->setVisible(page == Choose);
    m_start->setVisible(page == Choose);
    m_cancelRun->setVisible(page == Running);
    m_done->setVisible(page == Ended);
    // The stack is as tall as its current page.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(
            QSizePolicy::Preferred, i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // Comes after the policies are set: pages marked Ignored no longer count for the size, so a
    // short page does not keep the height of the choosing page.
    m_pages->adjustSize();
    // The button that had the focus may just have been hidden, so the keyboard goes to the one
    // button of the new page.
    if (page == Running)
        m_cancelRun->setFocus();
    else if (page == Ended)
        m_done->setFocus();
}

} // namespace lumbra::ui
