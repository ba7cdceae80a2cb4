// "Print all…" on the participants screen, driven with QTest against the demo platform, the QZ Tray
// stand-in (which checks every signature) and the stand-in viewer. Object names: bulkPrintButton,
// bulkPrintDialog, bulkWhichAll, bulkWhichNotPrinted, bulkWhichTicketTypes, bulkWhichSearch,
// bulkTicketTypes, bulkOrder, bulkWherePrinters, bulkWherePdf, bulkCount, bulkStart, bulkProgressText,
// bulkCancel, bulkSummary, bulkFailureText, bulkReprint, bulkDone.
#include "badge/pdfinspect.h"
#include "native/base64.h"
#include "participantsfixture.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/standins.h"
#include "ui/participants/bulkprintdialog.h"
#include "ui/participants/bulkprintrules.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumbra;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::ui::BulkPrintDialog;
using lumbra::ui::ParticipantsScreen;

class TestBulkPrintDialog : public QObject, test::ParticipantsFixture {
    Q_OBJECT

    std::unique_ptr<test::StandIns> m_programs;
    // The dialog is looked up among this screen's children, so a dialog pointer is good for no
    // longer than the screen.
    std::unique_ptr<ParticipantsScreen> m_screen;

    // Returns once the list has loaded, since the tests read the model's entries straight away.
    ParticipantsScreen &openScreen()
    {
        m_screen = makeScreen(demoEvent());
        m_screen->show();
        test::waitForList(*m_screen);
        return *m_screen;
    }

    // Gives null both when no dialog was made and when it is hidden. The lookup follows the click
    // directly, so the button has to show the dialog without blocking until it is closed.
    BulkPrintDialog *openDialog()
    {
        QTest::mouseClick(m_screen->findChild<QPushButton *>("bulkPrintButton"), Qt::LeftButton);
        auto *dialog = m_screen->findChild<BulkPrintDialog *>("bulkPrintDialog");
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    // Looks a widget up by type and object name. A miss is logged with its name before the null
    // goes back, so the log tells which name did not match.
    template<typename T> static T *child(QWidget *dialog, const char *name)
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qWarning() << "no widget" << name;
        return widget;
    }

    static QString text(QWidget *dialog, const char *name) { return child<QLabel>(dialog, name)->text(); }

    static void choose(QWidget *dialog, const char *name)
    {
        // Clicks near the left edge, on the indicator: a radio button stretched by its layout does
        // not react to clicks in the empty space beside its text, where the centre may lie.
        QTest::mouseClick(child<QRadioButton>(dialog, name), Qt::LeftButton, {}, QPoint(8, 8));
    }

    // The Done button appearing is taken as the end of a run, however it ended. The wait keeps the
    // event loop turning, which the run needs to go on, and gives false after 30 seconds.
    static bool ends(BulkPrintDialog *dialog)
    {
        return QTest::qWaitFor([dialog] { return child<QPushButton>(dialog, "bulkDone")->isVisible(); }, 30000);
    }

    // The tests work out their expected numbers from this count, taken from the loaded list, not
    // from a fixed size.
    int entryCount() const { return int(m_screen->model().entries().size()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startStation(110));
        m_programs = std::make_unique<test::StandIns>();
    }

    void cleanupTestCase()
    {
        // The picture loader is shared and outlives the screen, so its running fetches are waited
        // for first; then the screen goes, and the station last, when nothing of the test uses it
        // any more.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        m_screen.reset();
        stopStation();
    }

    void init()
    {
        // Waited for, since the tests compare the number of journal records exactly and a leftover
        // record would also mark a badge as printed.
        test::await(storage::PrintJournal::shared().remove());
        // The old stand-ins put PATH back as they found it before the new ones are made.
        m_programs.reset();
        m_programs = std::make_unique<test::StandIns>();
        m_qz->stopFailing();
        m_qz->setPrintDelay(std::chrono::milliseconds(0));
        m_qz->clearFrames();
        // One test switches to German, while the others compare English texts.
        m_state->setLanguage(QStringLiteral("en"));
    }

    void cleanup() { m_screen.reset(); }

    // The count follows each choice; "not printed yet" leaves out what the journal has as printed,
    // and after the run every badge counts as printed, in the rows and in the dialog.
    void printsWhatIsNotPrintedYetInJobs()
    {
        ParticipantsScreen &screen = openScreen();
        const int entries = entryCount();
        // With jobs of 50, more than 100 badges make the run cross from one job to the next.
        QVERIFY2(entries > 100, "three jobs");
        // One badge printed from the list first.
        auto *list = screen.findChild<QListView *>("participantsList");
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // The print button is painted by the row delegate and is no widget to look up, so the
        // click goes to the viewport at the place the delegate computes for that row.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, {}, ui::ParticipantRowDelegate::printButtonRect(row).center());
        // The dialog's "not printed yet" relies on these marks, so the first print must have
        // reached the model before the dialog is opened.
        QTRY_COMPARE_WITH_TIMEOUT(screen.model().printedCount(), 1, 10000);
        const QString printedFirst = screen.model().entries().first().displayName;

        BulkPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        // Nothing has been chosen yet: a new dialog starts with all badges.
        QCOMPARE(text(dialog, "bulkCount"), ui::badgeCountText(entries, ui::Translator(*m_state)));
        choose(dialog, "bulkWhichNotPrinted");
        QCOMPARE(text(dialog, "bulkCount"), QStringLiteral("%1 badges").arg(entries - 1));
        // A ticked type chooses by type.
        auto *types = child<QListWidget>(dialog, "bulkTicketTypes");
        QVERIFY(types->count() > 0);
        types->item(0)->setCheckState(Qt::Checked);
        QVERIFY(child<QRadioButton>(dialog, "bulkWhichTicketTypes")->isChecked());
        const QString type = types->item(0)->text();
        // Counted here from the entries themselves, so the dialog's number is checked against an
        // independent one.
        const auto ofType = std::count_if(screen.model().entries().begin(), screen.model().entries().end(),
            [&](const ui::BadgeEntry &e) { return e.ticketTypeName == type; });
        QCOMPARE(text(dialog, "bulkCount"), ui::badgeCountText(ofType, ui::Translator(*m_state)));
        choose(dialog, "bulkWhichNotPrinted");
        // Index 0 is the order by last name, which the check of the first page below relies on.
        child<QComboBox>(dialog, "bulkOrder")->setCurrentIndex(0);
        // Positions into the model's entries, taken before the start so that the PDF can be
        // compared with the order the dialog promised.
        const QList<qsizetype> order = dialog->chosenBadges();
        QCOMPARE(order.size(), entries - 1);

        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
        // Progress shows at once, before the first job is laid out.
        QVERIFY(child<QLabel>(dialog, "bulkProgressText")->isVisible());
        QCOMPARE(text(dialog, "bulkProgressText"), QStringLiteral("0 of %1").arg(entries - 1));
        // While the run is on, the dialog may not be closed; once it has ended, closing is allowed
        // again.
        QVERIFY(dialog->isCloseRefused());
        QVERIFY(ends(dialog));
        QCOMPARE(text(dialog, "bulkSummary"), QStringLiteral("%1 badges printed").arg(entries - 1));
        QVERIFY(!dialog->isCloseRefused());

        // Jobs of 50, each one PDF of as many pages, sent once; the first page is the first in order.
        const QList<test::QzStandIn::Job> jobs = m_qz->acceptedJobs().mid(jobsBefore);
        // The one job printed from the list is skipped by jobsBefore, so just the jobs of this run
        // are counted.
        QCOMPARE(jobs.size(), int(ui::splitIntoJobs(entries - 1).size()));
        // The job carries its PDF as base64 text; it is decoded and handed to the command line
        // tools by path.
        const test::PdfFile first(native::decodeBase64(jobs.first().data).bytes);
        QCOMPARE(test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), first.path() }).trimmed(),
            QByteArray("50"));
        const QString firstPage = QString::fromUtf8(test::runTool(QStringLiteral("pdftotext"),
            { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), first.path(),
                QStringLiteral("-") }));
        // The name the order goes by: Latin names come first in it, and their text reads back.
        const QString firstName = ui::sortText(screen.model().entries().at(order.first()), ui::BulkOrder::LastName);
        QVERIFY2(firstPage.contains(firstName), qPrintable(firstPage + QStringLiteral(" / ") + firstName));

        // Every badge sent is in the journal as bulk, and the rows know it.
        const QList<JournalRecord> records = journal();
        // One record from the list print and entries - 1 from the run add up to the number of
        // entries.
        QCOMPARE(records.size(), entries);
        QCOMPARE(std::count_if(records.begin(), records.end(),
                     [](const JournalRecord &r) {
                         return r.source == PrintSource::Bulk && r.outcome == PrintOutcome::Sent
                             && r.printedOn == QStringList { "Door 1" };
                     }),
            entries - 1);
        // The badge printed from the list must not be sent a second time by the run.
        QVERIFY(std::none_of(records.begin(), records.end(),
            [&](const JournalRecord &r) { return r.source == PrintSource::Bulk && r.name == printedFirst; }));
        QTRY_COMPARE(screen.model().printedCount(), entries);
        QTest::mouseClick(child<QPushButton>(dialog, "bulkDone"), Qt::LeftButton);
        // The old dialog has to be gone before the next one is opened, or the lookup by name could
        // find the old one.
        QTRY_VERIFY(!m_screen->findChild<BulkPrintDialog *>("bulkPrintDialog"));

        dialog = openDialog();
        QVERIFY(dialog);
        choose(dialog, "bulkWhichNotPrinted");
        // With no badge left to print, the count reads 0 and there is nothing to start.
        QCOMPARE(text(dialog, "bulkCount"), QStringLiteral("0 badges"));
        QVERIFY(!child<QPushButton>(dialog, "bulkStart")->isEnabled());
        dialog->reject();
    }

    // Cancel while the first job prints: it ends and is journaled, nothing after it is sent or
    // journaled.
    void cancelStopsBetweenJobs()
    {
        ParticipantsScreen &screen = openScreen();
        const int entries = entryCount();
        // Keeps the first job at the printer for 400 ms, long enough for the click on Cancel to
        // arrive while it is still printing.
        m_qz->setPrintDelay(std::chrono::milliseconds(400));
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        BulkPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QComboBox>(dialog, "bulkOrder")->setCurrentIndex(3); // list order
        // Made before the start, so that the first job cannot slip past it.
        QSignalSpy received(m_qz.get(), &test::QzStandIn::printReceived);
        QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
        QVERIFY(received.wait(20000));
        QTest::mouseClick(child<QPushButton>(dialog, "bulkCancel"), Qt::LeftButton);
        // Checked with no event loop in between: the button is disabled by the click itself, so
        // Cancel cannot be pressed twice.
        QVERIFY(!child<QPushButton>(dialog, "bulkCancel")->isEnabled());
        QVERIFY(ends(dialog));
        // The job under way is finished and counts in full, hence 50 and not 0.
        QCOMPARE(text(dialog, "bulkSummary"), QStringLiteral("50 of %1 printed — cancelled").arg(entries));
        QCOMPARE(received.size(), 1);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);

        const QList<JournalRecord> records = journal();
        QCOMPARE(records.size(), 50);
        QSet<QString> journaled;
        for (const JournalRecord &record : records) {
            QCOMPARE(record.outcome, PrintOutcome::Sent);
            QCOMPARE(record.source, PrintSource::Bulk);
            journaled.insert(ui::printKeyOf(record));
        }
        // In list order the first job is entries 0 to 49. Comparing sets of print keys leaves the
        // order of the records open, but a badge journaled twice would show: 50 records would then
        // give fewer than 50 keys.
        QSet<QString> firstJob;
        for (qsizetype i = 0; i < 50; ++i)
            firstJob.insert(ui::printKeyOf(screen.model().entries().at(i)));
        QCOMPARE(journaled, firstJob);
        QTRY_COMPARE(screen.model().printedCount(), 50);
        dialog->accept();
    }

    // No viewer and the printer refusing: every job fails and is listed; Reprint sends that job's
    // badges again once the printer is back.
    void failedJobsAreListedWithReprint()
    {
        ParticipantsScreen &screen = openScreen();
        const int entries = entryCount();
        m_qz->failPrinter(QStringLiteral("Door 1"), QStringLiteral("Out of labels"));
        // A job that no printer takes falls back to the viewer. Without xdg-open that fails too,
        // which makes the outcome Failed and not Viewer.
        m_programs->removeFromPath({ QStringLiteral("xdg-open") });
        BulkPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        child<QComboBox>(dialog, "bulkOrder")->setCurrentIndex(3);
        QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
        QVERIFY(ends(dialog));
        // A failed job does not end the run: the later jobs are tried as well, and the failures
        // below number one per job.
        QCOMPARE(text(dialog, "bulkSummary"), QStringLiteral("0 of %1 printed").arg(entries));
        const QList<QLabel *> failures = dialog->findChildren<QLabel *>("bulkFailureText");
        QCOMPARE(failures.size(), int(ui::splitIntoJobs(entries).size()));
        const QString firstFailure = failures.first()->text();
        // The name stands between the Unicode characters for first strong isolate and pop
        // directional isolate, which keep a right-to-left name from reordering the text around it.
        QVERIFY2(firstFailure.startsWith(
                     QStringLiteral("50 badges, \u2068%1\u2069 to ").arg(screen.model().entries().first().displayName)),
            qPrintable(firstFailure));
        QVERIFY2(firstFailure.contains(QStringLiteral("Failed to open PDF viewer: ")), qPrintable(firstFailure));
        // Failed badges are journaled too, one record for each, yet they do not count as printed.
        QTRY_COMPARE(journal().size(), entries);
        QVERIFY(
            std::ranges::all_of(journal(), [](const JournalRecord &r) { return r.outcome == PrintOutcome::Failed; }));

        // Only the printer comes back; the viewer is still missing, so the reprint can succeed by
        // no other way.
        m_qz->stopFailing();
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        // The first button belongs to the first failed job, the one with 50 badges.
        QTest::mouseClick(dialog->findChildren<QPushButton *>("bulkReprint").first(), Qt::LeftButton);
        QVERIFY(ends(dialog));
        // The summary is about the reprint alone, so it names 50 badges and not 50 of all entries.
        QCOMPARE(text(dialog, "bulkSummary"), QStringLiteral("50 badges printed"));
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);
        QTRY_COMPARE(screen.model().printedCount(), 50);
        dialog->accept();
    }

    // A job no printer took opens in the viewer once; the jobs after it are not sent.
    void viewerJobStopsTheRun()
    {
        openScreen();
        const int entries = entryCount();
        // The printer refuses, but xdg-open is in place again from init(), so the first job ends
        // in the viewer.
        m_qz->failPrinter(QStringLiteral("Door 1"), QStringLiteral("Out of labels"));
        BulkPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
        QVERIFY(ends(dialog));
        // Badges shown in the viewer count as printed here; the text after the dash tells why the
        // run went no further.
        QVERIFY2(text(dialog, "bulkSummary").startsWith(QStringLiteral("50 of %1 printed — no printer").arg(entries)),
            qPrintable(text(dialog, "bulkSummary")));
        QCOMPARE(m_programs->invocations(QStringLiteral("xdg-open")).size(), 1);
        const QList<JournalRecord> records = journal();
        QCOMPARE(records.size(), 50);
        QVERIFY(std::ranges::all_of(records, [](const JournalRecord &r) { return r.outcome == PrintOutcome::Viewer; }));
        dialog->accept();
    }

    // The search result as one PDF file: a page per badge, nothing journaled (a file is not a print);
    // the dialog in German.
    void savesTheSearchResultAsOnePdf()
    {
        ParticipantsScreen &screen = openScreen();
        m_state->setLanguage(QStringLiteral("de"));
        // Taken from an entry of the list, so the search is sure to have a name to match.
        const QString needle = records::lastName(screen.model().entries().at(3).participant);
        screen.findChild<QLineEdit *>("participantsSearch")->setText(needle);
        // Read right after the text is set, so the filter has to work at once, without a delay.
        const int shown = screen.model().rowCount();
        QVERIFY(shown > 0);
        BulkPrintDialog *dialog = openDialog();
        QVERIFY(dialog);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("badges.pdf"));
        QString suggested;
        // Stands in for the system's file dialog, which would hold up the test, and keeps the
        // suggested name for the check below.
        dialog->setSaveFileChooser([&](const QString &name) {
            suggested = name;
            return path;
        });
        choose(dialog, "bulkWhichSearch");
        choose(dialog, "bulkWherePdf");
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        QCOMPARE(text(dialog, "bulkCount"), ui::badgeCountText(shown, ui::Translator(*m_state)));
        QCOMPARE(child<QPushButton>(dialog, "bulkStart")->text(), QStringLiteral("PDF speichern…"));
        QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
        QVERIFY(ends(dialog));
        QVERIFY(suggested.endsWith(QStringLiteral("-badges.pdf")));
        // One match needs the singular. How many entries share the last name depends on the data,
        // so both forms are provided for.
        const QString expected
            = shown == 1 ? QStringLiteral("1 Badge gespeichert") : QStringLiteral("%1 Badges gespeichert").arg(shown);
        QCOMPARE(text(dialog, "bulkSummary"), expected);
        QCOMPARE(test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), path }).trimmed(),
            QByteArray::number(shown));
        // Starts at -1 so that a status never filled in cannot pass for success; qpdf ends with 0
        // when it finds neither errors nor warnings.
        int status = -1;
        test::runTool(QStringLiteral("qpdf"), { QStringLiteral("--check"), path }, &status);
        QCOMPARE(status, 0);
        QVERIFY(journal().isEmpty());
        // The printer was ready during the whole test, and still no job may have reached it.
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore);
        dialog->accept();
    }

    // A file cancelled at once or midway is not left behind, half written or otherwise.
    void cancelledPdfLeavesNoFile()
    {
        openScreen();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("badges.pdf"));
        // The first pass cancels right after the start, the second from within the run, at the
        // first progress above 0.
        for (const bool midway : { false, true }) {
            BulkPrintDialog *dialog = openDialog();
            QVERIFY(dialog);
            dialog->setSaveFileChooser([&](const QString &) { return path; });
            choose(dialog, "bulkWherePdf");
            auto *cancel = child<QPushButton>(dialog, "bulkCancel");
            qsizetype cancelledAt = 0;
            if (midway)
                connect(&dialog->runner(), &ui::BulkPrintRunner::progressed, cancel, [&](qsizetype done) {
                    // Progress may be reported again after the click; remembering the first
                    // position keeps Cancel from being clicked more than once.
                    if (done > 0 && !cancelledAt) {
                        cancelledAt = done;
                        cancel->click();
                    }
                });
            QTest::mouseClick(child<QPushButton>(dialog, "bulkStart"), Qt::LeftButton);
            if (!midway)
                QTest::mouseClick(cancel, Qt::LeftButton);
            QVERIFY(ends(dialog));
            QCOMPARE(text(dialog, "bulkSummary"), QStringLiteral("Cancelled — no file was saved"));
            // The directory must be empty altogether, which also rules out a temporary file under
            // another name.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
            // Shows that the second pass did stop in the middle: some badges were done, but not
            // all.
            if (midway)
                QVERIFY(cancelledAt > 0 && cancelledAt < entryCount());
            dialog->accept();
            // The next pass needs a new dialog, and the connection above refers to variables of
            // this pass, so the old dialog has to be gone first.
            QTRY_VERIFY(!m_screen->findChild<BulkPrintDialog *>("bulkPrintDialog"));
        }
    }
};

QTEST_MAIN(TestBulkPrintDialog)
#include "tst_bulkprintdialog.moc"
