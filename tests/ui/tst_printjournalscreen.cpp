// The print journal as the participants screen shows it, against the demo platform, the QZ Tray
// stand-in and the stand-in viewer. Object names: printFilter, historyButton, printHistory,
// historySearch, historyExport, historyTable, printAgainDialog, printAgainText, printAgainConfirm,
// printAgainCancel, toastAction.
#include "participantsfixture.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/standins.h"
#include "ui/participants/manualbadgedialog.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printhistory.h"
#include "ui/participants/printtexts.h"
#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/plaintooltip.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace lumbra;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::ui::ParticipantsScreen;

class TestPrintJournalScreen : public QObject, test::ParticipantsFixture {
    Q_OBJECT

    std::unique_ptr<test::StandIns> m_programs;
    std::unique_ptr<ParticipantsScreen> m_screen;

    // Opens a new screen in place of the last one and returns once its list is loaded, so rows can
    // be pressed at once. The screen stays owned by m_screen, and the reference is good only until
    // the next call or cleanup().
    ParticipantsScreen &openScreen()
    {
        m_screen = makeScreen(demoEvent());
        // A short interval, so that a scan is noticed within the waits of the tests.
        m_screen->scanPoller().setIntervalForTest(300);
        m_screen->show();
        test::waitForList(*m_screen);
        return *m_screen;
    }

    QListView *list() const { return m_screen->findChild<QListView *>("participantsList"); }

    // Presses the print button of the row showing `row`.
    void pressPrint(int row)
    {
        // The print button is painted by the delegate and is no widget of its own, so the click
        // goes to the viewport at the place the delegate reports for this row.
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(
            list()->viewport(), Qt::LeftButton, {}, ui::ParticipantRowDelegate::printButtonRect(rect).center());
    }

    // Toasts live in m_toasts and not in the screen, so they outlast it. A toast can come a little
    // after the journal record, which is why the tests poll for an expected text.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (QLabel *text : m_toasts->findChildren<QLabel *>("toastText"))
            texts.append(text->text());
        return texts;
    }

    // Null when no question is open, which is how the tests tell that a print went ahead without
    // asking. Look it up anew each time, as a closed dialog is deleted.
    ui::DialogFrame *question() const { return m_screen->findChild<ui::DialogFrame *>("printAgainDialog"); }

    QString subtitle() const { return m_screen->findChild<QLabel *>("participantsSubtitle")->text(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startStation(40));
        m_programs = std::make_unique<test::StandIns>();
    }

    void cleanupTestCase()
    {
        // Pictures may still be loading from the platform; they must end before the station is
        // stopped under them.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        // The screen uses the station's state and platform, so it goes first.
        m_screen.reset();
        stopStation();
    }

    void init()
    {
        // With the journal empty, journalSettles(1) in a test refers to that test's own first
        // print.
        test::await(storage::PrintJournal::shared().remove());
        m_programs = std::make_unique<test::StandIns>();
        // This and the lines below undo what a test may have left set, even one that stopped
        // halfway at a failed check.
        m_qz->stopFailing();
        m_qz->setPrintDelay(std::chrono::milliseconds(0));
        // Old toasts would otherwise answer searches by text, or offer their "Retry" button to the
        // wrong test.
        for (int id : m_toasts->shownIds())
            m_toasts->dismiss(id);
        m_state->setScanToPrint(false);
    }

    // Runs after a failed test as well, so no screen goes on polling into the next one.
    void cleanup() { m_screen.reset(); }

    // A row printed: journaled from the list, its chip and the header count; printing it again asks,
    // and only "Print again" prints.
    void printedRowAsksBeforeAgain()
    {
        ParticipantsScreen &screen = openScreen();
        QVERIFY(subtitle().endsWith(QStringLiteral(" · 0 printed")));
        // Taken before printing, to compare the journal's name and participant with what the row
        // held.
        const ui::BadgeEntry entry = screen.model().entryAt(0);
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        pressPrint(0);
        QVERIFY(journalSettles(1));
        // The newest record comes first in journal(), so after a further print first() is that
        // later one.
        JournalRecord first = journal().first();
        QCOMPARE(first.source, PrintSource::List);
        QCOMPARE(first.outcome, PrintOutcome::Sent);
        QCOMPARE(first.name, entry.displayName);
        QCOMPARE(first.printedOn, QStringList { "Door 1" });
        QCOMPARE(first.participantId, records::recordId(entry.participant));
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);
        // The name and the printer come from outside: each is set off from the words around it.
        const QString door = ui::isolated(QStringLiteral("Door 1"));
        QTRY_VERIFY(
            toastTexts().contains(QStringLiteral("Printed %1 · %2").arg(ui::isolated(entry.displayName), door)));
        // The header count follows the journal, so it may change a moment after the record is
        // there.
        QTRY_VERIFY(subtitle().endsWith(QStringLiteral(" · 1 printed")));
        const ui::PrintMark *mark = screen.model().markAt(0);
        QVERIFY(mark && mark->printed());
        // Built from the record's own time with the screen's own function, so the expected chip,
        // tooltip and question hold whenever the test runs.
        const QString time = ui::printTimeText(first.timeMs, QDateTime::currentDateTime());
        const ui::Translator tr(*m_state);
        QCOMPARE(ui::ParticipantRowDelegate::printChipText(*mark, tr, QDateTime::currentDateTime()),
            QStringLiteral("Printed ") + time);
        QCOMPARE(list()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
            ui::plainToolTip(time + QStringLiteral(" · ") + door + QStringLiteral(" · List")));
        // The accessible description carries the printed state too, for those who cannot see the
        // chip.
        QVERIFY(list()
                    ->model()
                    ->index(0, 0)
                    .data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .endsWith(QStringLiteral("printed ") + time));

        // Refused: nothing more prints.
        pressPrint(0);
        QTRY_VERIFY(question() && question()->isVisible());
        QCOMPARE(question()->findChild<QLabel *>("printAgainText")->text(),
            QStringLiteral("Already printed at %1 on %2. Print again?").arg(time, door));
        QTest::mouseClick(question()->findChild<QPushButton *>("printAgainCancel"), Qt::LeftButton);
        QTRY_VERIFY(!question());
        // That nothing prints can only be seen by waiting: a job wrongly started by "Cancel" gets
        // this long to reach the journal.
        QTest::qWait(300);
        QCOMPARE(journal().size(), 1);

        // Accepted: from the panel this time.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
            list()->visualRect(list()->model()->index(0, 0)).center() - QPoint(200, 0));
        // The click above selects the row, well left of its middle, and the panel then prints the
        // selected participant. The Panel source checked below shows that this button, not the one
        // in the row, made the second print.
        QTest::mouseClick(screen.findChild<QPushButton *>("panelPrint"), Qt::LeftButton);
        QTRY_VERIFY(question() && question()->isVisible());
        QTest::mouseClick(question()->findChild<QPushButton *>("printAgainConfirm"), Qt::LeftButton);
        QVERIFY(journalSettles(2));
        QCOMPARE(journal().first().source, PrintSource::Panel);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 2);
        // Two jobs but one participant: the count is of printed rows, not of prints.
        QCOMPARE(screen.model().printedCount(), 1);
    }

    // A second press while the badge is still on its way is ignored; after it, the press prints
    // again (through the question).
    void doublePressPrintsOnce()
    {
        ParticipantsScreen &screen = openScreen();
        // Long enough that the next two presses fall while the first badge is still waiting for
        // its answer.
        m_qz->setPrintDelay(std::chrono::milliseconds(600));
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        pressPrint(1);
        // Checked with no wait in between: the row has to count as printing as soon as the click
        // returns, or the second press could start another job.
        QVERIFY(screen.isPrinting(screen.model().entryAt(1)));
        pressPrint(1);
        pressPrint(1);
        // The extra presses are dropped altogether; they do not lead to the question either.
        QVERIFY(!question());
        QVERIFY(journalSettles(1));
        // The mark is cleared a little after the record is written, so it is polled; pressing
        // earlier would be ignored once more.
        QTRY_VERIFY(!screen.isPrinting(screen.model().entryAt(1)));
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);
        pressPrint(1);
        QTRY_VERIFY(question() && question()->isVisible());
        // Closes the question without printing, so the test ends with one job.
        question()->reject();
    }

    // Scan-to-print never asks, and keeps its own notice; a custom badge never asks either.
    void scanAndCustomNeverAsk()
    {
        ParticipantsScreen &screen = openScreen();
        QString ticketId;
        // Takes the first entry whose ticket is not yet scanned. Entries without a ticket cannot
        // be scanned, and one scanned already would bring nothing new to print.
        for (const ui::BadgeEntry &entry : screen.model().entries())
            if (entry.ticket && !records::isScanned(*entry.ticket)) {
                ticketId = records::idText(entry.ticket->value("id"));
                break;
            }
        QVERIFY(!ticketId.isEmpty());
        // Printed from the list first.
        const int row = [&] {
            // Looks the ticket up by row, because pressPrint needs a row of the model and
            // entries() is a separate list that need not match the rows shown.
            for (int r = 0; r < screen.model().rowCount(); ++r)
                if (screen.model().entryAt(r).ticket
                    && records::idText(screen.model().entryAt(r).ticket->value("id")) == ticketId)
                    return r;
            return -1;
        }();
        pressPrint(row);
        QVERIFY(journalSettles(1));
        // Clears the notice of the list print, which would otherwise be found by the check below
        // that a scan shows no "Printed" toast.
        for (int id : m_toasts->shownIds())
            m_toasts->dismiss(id);
        m_state->setScanToPrint(true);
        // Longer than the 300 ms poll interval, so the poller can run with scan-to-print on before
        // the ticket is scanned.
        QTest::qWait(400);
        QVERIFY(m_platform->scanTicket(ticketId));
        QVERIFY(journalSettles(2));
        QCOMPARE(journal().first().source, PrintSource::Scan);
        QCOMPARE(journal().first().ticketId, ticketId);
        // The badge was already printed from the list, so a press on the row would ask here; the
        // scan does not.
        QVERIFY(!question());
        QVERIFY(toastTexts().filter(QStringLiteral("Printed ")).isEmpty());
        m_state->setScanToPrint(false);

        // The same name twice, so the second badge would be the one to raise a question if custom
        // badges were checked for repeats.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(screen.findChild<QPushButton *>("manualBadgeButton"), Qt::LeftButton);
            auto *dialog = screen.findChild<ui::ManualBadgeDialog *>("manualBadgeDialog");
            QTRY_VERIFY(dialog->isVisible());
            QTest::keyClicks(dialog->findChild<QLineEdit *>("manualLastName"), "Quirinus");
            QTest::mouseClick(dialog->findChild<QPushButton *>("manualPrint"), Qt::LeftButton);
            // The dialog closes itself after printing; waiting for that lets the next round open
            // it afresh.
            QTRY_VERIFY(!dialog->isVisible());
            QVERIFY(!question());
        }
        // One from the list, one from the scan and two custom badges make four.
        QVERIFY(journalSettles(4));
        QCOMPARE(journal().first().source, PrintSource::Custom);
        QCOMPARE(journal().first().name, QStringLiteral("Quirinus"));
        QVERIFY(!journal().first().ticketId);
    }

    // No viewer to fall back on and the printer refusing: a failed record, a red chip, the failure
    // notice that stays with "Retry", and the Failed filter shows the row.
    void failedPrintShowsAndRetries()
    {
        ParticipantsScreen &screen = openScreen();
        // Both ways out are shut: the printer refuses the job, and without xdg-open the PDF cannot
        // be handed to a viewer. With only the first, the badge would go to the viewer and the
        // print would not end as Failed.
        m_qz->failPrinter(QStringLiteral("Door 1"), QStringLiteral("Out of labels"));
        m_programs->removeFromPath({ QStringLiteral("xdg-open") });
        // Copied now, because the filters below change which entry is at which row.
        const ui::BadgeEntry entry = screen.model().entryAt(2);
        pressPrint(2);
        QVERIFY(journalSettles(1));
        const JournalRecord failed = journal().first();
        QCOMPARE(failed.outcome, PrintOutcome::Failed);
        // The record's error is that of the last thing tried, the viewer, and not the printer's
        // "Out of labels".
        QVERIFY2(failed.error.startsWith(QStringLiteral("Failed to open PDF viewer: ")), qPrintable(failed.error));
        const ui::Translator tr(*m_state);
        QCOMPARE(ui::ParticipantRowDelegate::printChipText(*screen.model().markAt(2), tr, QDateTime::currentDateTime()),
            QStringLiteral("Print failed"));
        const QString failure = QStringLiteral("Print failed for %1: %2")
                                    .arg(ui::isolated(entry.displayName), ui::isolated(failed.error));
        QTRY_VERIFY(toastTexts().contains(failure));
        auto *filter = screen.findChild<QComboBox *>("printFilter");
        filter->setCurrentIndex(3);
        QCOMPARE(screen.model().rowCount(), 1);
        QCOMPARE(screen.model().entryAt(0).displayName, entry.displayName);
        // Index 1 still shows all rows, the failed one included, and index 2 shows none: a failed
        // print does not make a participant printed.
        filter->setCurrentIndex(1);
        QCOMPARE(screen.model().rowCount(), int(screen.model().entries().size()));
        filter->setCurrentIndex(2);
        QCOMPARE(screen.model().rowCount(), 0);
        // Back to the full list, so that row 2 is the same entry again for the markAt(2) check at
        // the end.
        filter->setCurrentIndex(0);

        // The failure notice stays; its Retry prints again, without asking.
        QTest::qWait(4500);
        QPushButton *retry = m_toasts->findChild<QPushButton *>("toastAction");
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        // The printer works again before the click. xdg-open is still gone, so a Sent outcome can
        // only have come through the printer.
        m_qz->stopFailing();
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(journalSettles(2));
        QCOMPARE(journal().first().outcome, PrintOutcome::Sent);
        // A retry keeps the source of the print it repeats, rather than counting as a reprint.
        QCOMPARE(journal().first().source, PrintSource::List);
        QVERIFY(!question());
        QTRY_COMPARE(screen.model().printedCount(), 1);
        // The journal now holds a failed and a sent record for this entry; the later one decides
        // what the row shows.
        QVERIFY(!screen.model().markAt(2)->lastFailed());
    }

    // Newest first, searchable, reprinted without a question as a reprint, exported as CSV.
    void historyReprintsAndExports()
    {
        ParticipantsScreen &screen = openScreen();
        const QString first = screen.model().entryAt(3).displayName;
        const QString second = screen.model().entryAt(4).displayName;
        pressPrint(3);
        // Waiting between the two presses fixes their order, so the second is surely the newest.
        QVERIFY(journalSettles(1));
        pressPrint(4);
        QVERIFY(journalSettles(2));
        QTest::mouseClick(screen.findChild<QPushButton *>("historyButton"), Qt::LeftButton);
        ui::PrintHistoryPanel *history = screen.historyPanel();
        QVERIFY(history && history->isVisible());
        QTRY_COMPARE(history->model().rowCount(), 2);
        QCOMPARE(history->model().recordAt(0).name, second);
        QCOMPARE(history->model().index(0, ui::PrintHistoryModel::Printer).data().toString(), QStringLiteral("Door 1"));
        QCOMPARE(history->model().index(0, ui::PrintHistoryModel::Outcome).data().toString(), QStringLiteral("Sent"));
        QCOMPARE(history->model().index(0, ui::PrintHistoryModel::Source).data().toString(), QStringLiteral("List"));
        // Typed in capitals to show that the search ignores case. The model is filtered as the
        // text changes, so the count is checked without a wait.
        QTest::keyClicks(history->findChild<QLineEdit *>("historySearch"), first.toUpper());
        QCOMPARE(history->model().rowCount(), 1);
        QCOMPARE(history->model().recordAt(0).name, first);

        auto *table = history->findChild<QTableView *>("historyTable");
        // Reprint is a column of the table and not a button widget, so the click below goes to the
        // viewport at the middle of this cell. The search is still in force, so row 0 is the older
        // print.
        const QModelIndex reprint = history->model().index(0, ui::PrintHistoryModel::Reprint);
        QCOMPARE(reprint.data().toString(), QStringLiteral("Reprint"));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(reprint).center());
        QVERIFY(journalSettles(3));
        // Asking for a reprint is already a clear wish to print again, so no question comes up.
        QVERIFY(!question());
        QCOMPARE(journal().first().source, PrintSource::Reprint);
        QCOMPARE(journal().first().name, first);
        // It came in live, at the top.
        history->findChild<QLineEdit *>("historySearch")->clear();
        QTRY_COMPARE(history->model().rowCount(), 3);
        QCOMPARE(history->model().recordAt(0).source, PrintSource::Reprint);

        const QString path = m_home->path() + QStringLiteral("/export.csv");
        QString suggested;
        // Stands in for the file dialog, which would wait for a user. The lambda refers to locals
        // of this test, so the export has to happen before it returns.
        history->setSaveFileChooser([&](const QString &name) {
            suggested = name;
            return path;
        });
        QTest::mouseClick(history->findChild<QPushButton *>("historyExport"), Qt::LeftButton);
        QTRY_VERIFY(toastTexts().contains(QStringLiteral("Saved to: ") + path));
        QVERIFY(suggested.endsWith(QStringLiteral("-prints.csv")));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, the empty piece after the last line end
        // The three bytes in front are the UTF-8 byte order mark, by which spreadsheet programs
        // recognise the encoding.
        QVERIFY(lines.at(0).startsWith("\xEF\xBB\xBFtime,name,source,outcome"));
        QVERIFY(lines.at(1).contains(",reprint,sent,Door 1,"));

        QTest::mouseClick(history->findChild<QToolButton *>("historyClose"), Qt::LeftButton);
        QVERIFY(!history->isVisible());
    }

    // A print whose outcome is unknown (the last run ended while it printed) says so on its row
    // and in the history; a failure's whole error, and each printer's, is in the history's tooltip.
    void unknownAndFailedAreTold()
    {
        {
            // This first screen only supplies entries to draft records from. The records are
            // written straight to the journal, with no print, and the second screen then has to
            // find them there, as after a restart.
            ParticipantsScreen &screen = openScreen();
            JournalRecord unknown
                = ui::journalDraft(screen.model().entryAt(0), demoEvent(), m_platform->data().appId, PrintSource::Scan);
            // Each record needs an id of its own, or the two could not be told apart in the
            // journal.
            unknown.id = QStringLiteral("left-by-last-run");
            unknown.timeMs = QDateTime::currentMSecsSinceEpoch() - 60000;
            unknown.outcome = PrintOutcome::Unknown;
            // Awaited, so the record is stored before the second screen reads the journal.
            test::await(storage::PrintJournal::shared().write(unknown));
            JournalRecord failed
                = ui::journalDraft(screen.model().entryAt(1), demoEvent(), m_platform->data().appId, PrintSource::List);
            failed.id = QStringLiteral("failed");
            // One second after the unknown one, so in the history the failed print is row 0 and
            // the unknown one row 1.
            failed.timeMs = unknown.timeMs + 1000;
            failed.outcome = PrintOutcome::Failed;
            // One attempt: the printer, the way it was reached, how it ended and its error. The
            // tags in the errors are there to show that outside text is never taken as markup.
            failed.tries = { { "Door 1", "qz", "failed", "Out of <b>labels</b>" } };
            failed.error = QStringLiteral("Failed to open PDF viewer: No such file & no <i>viewer</i>");
            test::await(storage::PrintJournal::shared().write(failed));
        }
        ParticipantsScreen &screen = openScreen();
        const ui::Translator tr(*m_state);
        QCOMPARE(ui::ParticipantRowDelegate::printChipText(*screen.model().markAt(0), tr, QDateTime::currentDateTime()),
            QStringLiteral("Unknown outcome"));
        // An unknown outcome does not count as printed, although the badge may have come out.
        QCOMPARE(screen.model().printedCount(), 0);
        QTest::mouseClick(screen.findChild<QPushButton *>("historyButton"), Qt::LeftButton);
        ui::PrintHistoryModel &history = screen.historyPanel()->model();
        QTRY_COMPARE(history.rowCount(), 2);
        QCOMPARE(history.index(1, ui::PrintHistoryModel::Outcome).data().toString(), QStringLiteral("Unknown outcome"));
        // Nothing more is known about this print, so there is no tooltip.
        QVERIFY(history.index(1, ui::PrintHistoryModel::Outcome).data(Qt::ToolTipRole).toString().isEmpty());
        const QModelIndex failed = history.index(0, ui::PrintHistoryModel::Outcome);
        // The cell shows plain text, so the error is given as it is, with nothing escaped.
        QCOMPARE(
            failed.data().toString(), QStringLiteral("Failed to open PDF viewer: No such file & no <i>viewer</i>"));
        // Says "Failed" in words, since the cell itself shows just the error.
        QCOMPARE(failed.data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Failed: ")
                + ui::isolated(QStringLiteral("Failed to open PDF viewer: No such file & no <i>viewer</i>")));
        const QString tip = failed.data(Qt::ToolTipRole).toString();
        // The tip has to be recognised as rich text; otherwise Qt would show its markup and
        // escapes as they are written.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        // Rendering the tip and reading it back shows what a user sees. Had the error not been
        // escaped, "<b>labels</b>" would come back as "labels".
        QCOMPARE(shown.toPlainText(),
            QStringLiteral("Failed to open PDF viewer: No such file & no <i>viewer</i>\nDoor 1: Out of <b>labels</b>"));
    }

    // A custom badge keeps its texts in the journal, says how it went, and is offered for reprint in
    // the history, where a reprint prints the same badge again.
    void customBadgeIsReprinted()
    {
        ParticipantsScreen &screen = openScreen();
        QTest::mouseClick(screen.findChild<QPushButton *>("manualBadgeButton"), Qt::LeftButton);
        auto *dialog = screen.findChild<ui::ManualBadgeDialog *>("manualBadgeDialog");
        QTRY_VERIFY(dialog->isVisible());
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualFirstName"), "Ada");
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualLastName"), "Lovelace");
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualPosition"), "Analyst");
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualOrganisation"), "Engine Works");
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        QTest::mouseClick(dialog->findChild<QPushButton *>("manualPrint"), Qt::LeftButton);
        QVERIFY(journalSettles(1));
        const JournalRecord custom = journal().first();
        QCOMPARE(custom.source, PrintSource::Custom);
        // All four texts are kept, because a custom badge has no participant on the list from
        // which a reprint could fetch them.
        QCOMPARE(custom.custom,
            (storage::CustomBadge { QStringLiteral("Ada"), QStringLiteral("Lovelace"), QStringLiteral("Analyst"),
                QStringLiteral("Engine Works") }));
        QTRY_VERIFY(toastTexts().contains(
            QStringLiteral("Printed %1 · %2")
                .arg(ui::isolated(QStringLiteral("Ada Lovelace")), ui::isolated(QStringLiteral("Door 1")))));
        // The badge belongs to no row, so the header count stays at zero.
        QCOMPARE(screen.model().printedCount(), 0);

        QTest::mouseClick(screen.findChild<QPushButton *>("historyButton"), Qt::LeftButton);
        ui::PrintHistoryPanel *history = screen.historyPanel();
        QTRY_COMPARE(history->model().rowCount(), 1);
        const QModelIndex reprint = history->model().index(0, ui::PrintHistoryModel::Reprint);
        QCOMPARE(reprint.data().toString(), QStringLiteral("Reprint"));
        auto *table = history->findChild<QTableView *>("historyTable");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(reprint).center());
        // A second click straight after the first. It is ignored while the reprint is on its way,
        // so the checks below find two records and two jobs, not three.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(reprint).center());
        QVERIFY(journalSettles(2));
        QVERIFY(!question());
        const JournalRecord again = journal().first();
        QCOMPARE(again.source, PrintSource::Reprint);
        // The reprint carries the texts along, so it can itself be reprinted, as the offer in its
        // own row below shows.
        QCOMPARE(again.custom, custom.custom);
        QCOMPARE(again.name, custom.name);
        QCOMPARE(again.participantId, custom.participantId);
        QVERIFY(!again.ticketId);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 2);
        QTRY_COMPARE(history->model().rowCount(), 2);
        QCOMPARE(
            history->model().index(0, ui::PrintHistoryModel::Reprint).data().toString(), QStringLiteral("Reprint"));
        QCOMPARE(screen.model().printedCount(), 0);
    }

    // Last: the journal made unwritable under the running screen. Printing goes on; one notice.
    void unwritableJournalStillPrints()
    {
        ParticipantsScreen &screen = openScreen();
        // Only the open screen is needed here, and m_screen keeps it alive.
        Q_UNUSED(screen);
        test::await(storage::PrintJournal::shared().remove());
        // A directory in the place of the journal file makes opening it fail for any user, while
        // file permissions would not stop root.
        QVERIFY(QDir().mkpath(storage::PrintJournal::defaultPath()));
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        // Has to be set before the presses that cause the warning. Qt Test also fails the test if
        // the warning never comes, so this checks it as well.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The print journal is unavailable; .*"));
        pressPrint(5);
        pressPrint(6);
        // There is no journal to wait for here, so the accepted jobs tell when both badges are
        // printed.
        QTRY_COMPARE(m_qz->acceptedJobs().size(), jobsBefore + 2);
        QVERIFY(!storage::PrintJournal::shared().isAvailable());
        // Two prints went unrecorded, but the notice is shown once and not for each.
        QTRY_COMPARE(toastTexts().filter(QStringLiteral("The print history cannot be saved")).size(), 1);
        // Frees the path again, so that a journal file can be created there later.
        QDir(storage::PrintJournal::defaultPath()).removeRecursively();
    }
};

// Written out in place of a QTEST macro, because the theme has to be applied before the first
// widget is made and pending work has to be run down at the end.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    lumbra::ui::applyTheme(app);
    lumbra::test::Guarded<TestPrintJournalScreen> test;
    const int status = QTest::qExec(&test, argc, argv);
    // Done while the application object still exists, since work left over from the tests may need
    // its event loop. The test result is kept in status and is not changed by this.
    lumbra::test::drainPendingWork();
    return status;
}
#include "tst_printjournalscreen.moc"
