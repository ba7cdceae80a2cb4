// The participants screen as a station at the door: codes from a handheld scanner (or a typed
// search) in the search field print at once, and scan-to-print prints only the ticket types chosen
// for this event. Against the demo platform and the QZ Tray stand-in. Object names:
// participantsSearch, searchMessage, scanTypesButton, scanTypesMenu, scanTypesAll, scanType,
// scanBanner, printAgainDialog, printHistory.
#include "badge/renderer.h"
#include "demo-platform/demoplatform.h"
#include "participantsfixture.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/printjournal.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/files.h"
#include "support/standins.h"
#include "ui/i18n.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printhistory.h"
#include "ui/participants/scanpoller.h"
#include "ui/widgets/dialogframe.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace lumbra;
using lumbra::storage::JournalRecord;
using lumbra::storage::PrintOutcome;
using lumbra::storage::PrintSource;
using lumbra::ui::BadgeEntry;
using lumbra::ui::ParticipantsScreen;

class TestScanDesk : public QObject, test::ParticipantsFixture {
    Q_OBJECT

    std::unique_ptr<test::StandIns> m_programs;
    // Owns the widgets behind the lookups below. Pointers and references into a screen end with
    // the next openScreen() or cleanup().
    std::unique_ptr<ParticipantsScreen> m_screen;

    ParticipantsScreen &openScreen(const QString &id = {})
    {
        // Destroys the old screen before the new one is built. Assignment alone would let both
        // exist for a moment, with two scan pollers on the same state.
        m_screen.reset();
        m_screen = makeScreen(demoEvent(id));
        // A short interval, set before the screen is shown, so that scan-to-print tests need not
        // wait for the normal one.
        m_screen->scanPoller().setIntervalForTest(300);
        m_screen->show();
        test::waitForList(*m_screen);
        search()->setFocus();
        return *m_screen;
    }

    // Looked up on each call rather than stored, because openScreen() replaces the whole widget
    // tree.
    QLineEdit *search() const { return m_screen->findChild<QLineEdit *>("participantsSearch"); }
    QLabel *message() const { return m_screen->findChild<QLabel *>("searchMessage"); }
    // Null while no question is open, which the tests use to see that it has closed.
    ui::DialogFrame *question() const { return m_screen->findChild<ui::DialogFrame *>("printAgainDialog"); }
    QString banner() const { return m_screen->findChild<ui::Notice *>("scanBanner")->text(); }

    // What a scanner does: types the code, then Enter.
    void scan(const QString &code)
    {
        QTest::keyClicks(search(), code);
        QTest::keyClick(search(), Qt::Key_Return);
    }

    // An entry of the list that has a ticket not scanned yet, of the type given or (empty) of any.
    std::optional<BadgeEntry> unscannedEntry(const QString &type = {}, const QString &notType = {}) const
    {
        for (const BadgeEntry &entry : m_screen->model().entries())
            if (entry.ticket && !records::isScanned(*entry.ticket) && (type.isEmpty() || entry.ticketTypeName == type)
                && (notType.isEmpty() || entry.ticketTypeName != notType))
                return entry;
        return std::nullopt;
    }

    // Only for entries with a ticket; the optional is dereferenced without a check.
    static QString ticketIdOf(const BadgeEntry &entry) { return records::idText(entry.ticket->value("id")); }

    // Goes by the ticketType property instead of the label. Returns null until the box exists, so
    // tests wait for it with QTRY_VERIFY.
    QCheckBox *typeBox(const QString &type) const
    {
        for (QCheckBox *box : m_screen->findChildren<QCheckBox *>("scanType"))
            if (box->property("ticketType").toString() == type)
                return box;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startStation(60));
        // Key presses and focus checks depend on an active window.
        QApplication::setActiveWindow(m_window.get());
    }

    void cleanupTestCase()
    {
        // The picture loader is shared and not owned by the screen. Its downloads must end before
        // the platform that serves them stops, and the screen goes before the station it uses.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        m_screen.reset();
        stopStation();
    }

    void init()
    {
        // The journal outlives a test. It is emptied so that journalSettles(n) can count from zero
        // in each one.
        test::await(storage::PrintJournal::shared().remove());
        m_programs = std::make_unique<test::StandIns>();
        // Off unless a test turns it on; otherwise the poller could add prints to those being
        // counted.
        m_state->setScanToPrint(false);
        // Undoes the offline test, which leaves the state offline.
        m_state->setIsOnline(true);
    }

    void cleanup() { m_screen.reset(); }

    // A ticket id, then a badge's QR link: each prints that badge at once and leaves the field
    // empty for the next scan. The same ticket again asks; Escape prints nothing, Enter prints.
    void codesPrintAtOnce()
    {
        ParticipantsScreen &screen = openScreen();
        const std::optional<BadgeEntry> withTicket = unscannedEntry();
        QVERIFY(withTicket);
        // Later job counts are relative to this one, so jobs from earlier tests do not matter.
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        scan(ticketIdOf(*withTicket));
        // Checked before the print has settled: the field must be free at once for the next person
        // in the queue.
        QCOMPARE(search()->text(), QString());
        QVERIFY(journalSettles(1));
        // The newest record comes first in the journal.
        QCOMPARE(journal().first().ticketId, ticketIdOf(*withTicket));
        QCOMPARE(journal().first().name, withTicket->displayName);
        QCOMPARE(journal().first().outcome, PrintOutcome::Sent);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);
        QVERIFY(message()->isHidden());

        const auto ticketless = std::find_if(screen.model().entries().begin(), screen.model().entries().end(),
            [](const BadgeEntry &entry) { return !entry.ticket; });
        QVERIFY(ticketless != screen.model().entries().end());
        badge::BadgeRenderRequest request;
        request.participant = ticketless->participant;
        request.platformUrl = m_platform->origin();
        // Built with the badge's own function, so the test follows whatever form the printed link
        // takes.
        const QString link = badge::profileLink(request);
        QVERIFY(link.startsWith(m_platform->origin() + "/users/"));
        scan(link);
        QCOMPARE(search()->text(), QString());
        QVERIFY(journalSettles(2));
        // A print without a ticket is journaled under the participant alone.
        QCOMPARE(journal().first().ticketId, std::nullopt);
        QCOMPARE(journal().first().participantId, records::recordId(ticketless->participant));

        scan(ticketIdOf(*withTicket));
        QTRY_VERIFY(question() && question()->isVisible());
        QCOMPARE(search()->text(), QString());
        // Without waiting for activation the key press could arrive before the dialog can take it.
        QVERIFY(QTest::qWaitForWindowActive(question()));
        QTest::keyClick(question(), Qt::Key_Escape);
        QTRY_VERIFY(!question());
        // Leaves time for an unwanted print to show up before the unchanged count is trusted.
        QTest::qWait(200);
        QCOMPARE(journal().size(), 2);

        // The focus has to be back in the search field, or the next scan would go nowhere.
        QTRY_COMPARE(m_screen->window()->focusWidget(), search());
        scan(ticketIdOf(*withTicket));
        QTRY_VERIFY(question() && question()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(question()));
        QTest::keyClick(question(), Qt::Key_Return);
        QVERIFY(journalSettles(3));
        QCOMPARE(journal().first().ticketId, ticketIdOf(*withTicket));
        // Three prints: the first scan, the link and the confirmed repeat. The one ended with
        // Escape added no job.
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 3);
        QTRY_COMPARE(m_screen->window()->focusWidget(), search());
    }

    // A search that leaves one row prints it; several only say so; nothing found says so.
    void typedSearches()
    {
        ParticipantsScreen &screen = openScreen();
        QString unique;
        // Looks for a name that leaves a single row. setText() filters without pressing Enter, so
        // nothing prints during the search. The name must be ASCII because QTest::keyClicks types
        // plain characters, and in lower case it also shows that the search ignores case.
        for (const BadgeEntry &entry : screen.model().entries()) {
            search()->setText(entry.displayName.toLower());
            const bool ascii = std::all_of(
                entry.displayName.begin(), entry.displayName.end(), [](QChar c) { return c.unicode() < 128; });
            if (screen.model().rowCount() == 1 && ascii) {
                unique = entry.displayName.toLower();
                break;
            }
        }
        // The loop leaves its last name in the field, and scan() would type after it.
        search()->clear();
        QVERIFY(!unique.isEmpty());
        scan(unique);
        QVERIFY(journalSettles(1));
        QCOMPARE(journal().first().name.toLower(), unique);
        QCOMPARE(search()->text(), QString());

        QTest::keyClicks(search(), "a");
        const int rows = screen.model().rowCount();
        QVERIFY(rows > 1);
        QTest::keyClick(search(), Qt::Key_Return);
        QVERIFY(message()->isVisible());
        QCOMPARE(message()->text(), QStringLiteral("%1 matches — choose one").arg(rows));
        // The text stays so that it can be narrowed down, whereas a code that finds nobody is
        // cleared for the next scan.
        QCOMPARE(search()->text(), QStringLiteral("a"));
        search()->clear();

        scan("XYZ-404");
        QCOMPARE(message()->text(), QStringLiteral("No participant for '%1'").arg(ui::isolated("XYZ-404")));
        QCOMPARE(search()->text(), QString());
        // The next key press takes the old message away.
        QTest::keyClicks(search(), "b");
        QVERIFY(message()->isHidden());
        QTest::qWait(200);
        // Still only the unique name: neither the ambiguous search nor the unknown code printed.
        QCOMPARE(journal().size(), 1);
    }

    // Off the network the list comes from the cache, and a scanned code still prints.
    void offlineFromTheCachedList()
    {
        // Opened online first, which fills the cache that the second screen reads.
        openScreen();
        const std::optional<BadgeEntry> entry = unscannedEntry();
        QVERIFY(entry);
        m_state->setIsOnline(false);
        // Even if the list is requested, the platform answers 503, so the rows can only come from
        // the cache.
        m_platform->script("GET", QStringLiteral("/events/%1/users/admin/").arg(eventId()), demo::ScriptedReply(503));
        ParticipantsScreen &screen = openScreen();
        m_platform->clearScripts();
        QCOMPARE(screen.notice(), QStringLiteral("Offline - showing cached data"));
        scan(ticketIdOf(*entry));
        QVERIFY(journalSettles(1));
        QCOMPARE(journal().first().ticketId, ticketIdOf(*entry));
        QCOMPARE(journal().first().outcome, PrintOutcome::Sent);
    }

    // Only Speaker and VIP: the banner says so, the choice is kept for this event alone, a scanned
    // ticket of another type is journaled as skipped, and the list still prints anybody.
    void ticketTypesForScanToPrint()
    {
        ParticipantsScreen &screen = openScreen();
        // The type boxes appear only once the ticket types are known.
        QTRY_VERIFY(typeBox("Speaker") && typeBox("VIP") && typeBox("Standard"));
        auto *all = screen.findChild<QCheckBox *>("scanTypesAll");
        QVERIFY(all->isChecked());
        QVERIFY(!banner().startsWith("Printing"));
        // Clicked in the reverse of the expected order: banner, filter and file all list Speaker
        // before VIP.
        typeBox("VIP")->click();
        typeBox("Speaker")->click();
        QVERIFY(!all->isChecked());
        QVERIFY(typeBox("VIP")->isChecked() && typeBox("Speaker")->isChecked() && !typeBox("Standard")->isChecked());
        QVERIFY(banner().startsWith("Printing Speaker, VIP tickets only\n"));
        QCOMPARE(screen.ticketTypeFilter().only, QStringList({ "Speaker", "VIP" }));
        // The file is written in the background and must be complete before it is read. The choice
        // is stored under the app id and then the event id.
        storage::waitForStoreWrites();
        QCOMPARE(test::readObject(m_home->dataDir() + "/scan-filters.json")
                     .value("ticketTypes")
                     .toObject()
                     .value(m_platform->data().appId)
                     .toObject()
                     .value(eventId()),
            QJsonValue(QJsonArray { "Speaker", "VIP" }));

        const std::optional<BadgeEntry> speaker = unscannedEntry("Speaker");
        // Excludes Speaker only, so the next line also makes sure that the ticket found is not a
        // VIP one, which the filter would let through.
        const std::optional<BadgeEntry> other = unscannedEntry({}, "Speaker");
        QVERIFY(speaker && other && other->ticketTypeName != "VIP");
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        const QString ticketsPath = QStringLiteral("/events/%1/tickets/admin/").arg(eventId());
        const qsizetype requestsBefore = m_platform->requestsTo(ticketsPath).size();
        // Turning this on makes the poller fetch the tickets once as a baseline. Tickets scanned
        // before that would count as old and not print.
        m_state->setScanToPrint(true);
        // Scanned after the baseline was asked for: new scans.
        QTRY_VERIFY(m_platform->requestsTo(ticketsPath).size() > requestsBefore);
        QVERIFY(m_platform->scanTicket(ticketIdOf(*other)));
        QVERIFY(m_platform->scanTicket(ticketIdOf(*speaker)));
        // Both scans leave a record, the skipped one too, but only the speaker's reaches the
        // printer.
        QVERIFY(journalSettles(2));
        // Turned off again so that the poller adds nothing to the counts that follow.
        m_state->setScanToPrint(false);
        const QList<JournalRecord> records = journal();
        // The order of the two records is not fixed, so each is found by its ticket id.
        const auto recordOf = [&](const BadgeEntry &entry) {
            return *std::find_if(records.begin(), records.end(),
                [&](const JournalRecord &r) { return r.ticketId == ticketIdOf(entry); });
        };
        QCOMPARE(recordOf(*speaker).outcome, PrintOutcome::Sent);
        QCOMPARE(recordOf(*other).outcome, PrintOutcome::Skipped);
        QCOMPARE(recordOf(*other).source, PrintSource::Scan);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 1);

        QTest::mouseClick(screen.findChild<QPushButton *>("historyButton"), Qt::LeftButton);
        ui::PrintHistoryPanel *history = screen.historyPanel();
        QTRY_COMPARE(history->model().rowCount(), 2);
        // Either row may hold the skipped record, so both are looked at.
        for (int row = 0; row < 2; ++row)
            if (history->model().recordAt(row).outcome == PrintOutcome::Skipped)
                QCOMPARE(history->model().index(row, ui::PrintHistoryModel::Outcome).data().toString(),
                    QStringLiteral("Skipped: ticket type"));
        QMetaObject::invokeMethod(history, "closeRequested");

        // Printing by hand is never filtered.
        scan(ticketIdOf(*other));
        // The skipped record does not count as a print, so scanning the same ticket at the desk
        // prints without asking.
        QVERIFY(!question());
        QVERIFY(journalSettles(3));
        QCOMPARE(journal().first().outcome, PrintOutcome::Sent);
        QCOMPARE(journal().first().ticketId, ticketIdOf(*other));

        // Kept for this event, not for another.
        openScreen();
        QTRY_VERIFY(typeBox("Speaker") && typeBox("Speaker")->isChecked());
        QVERIFY(banner().startsWith("Printing Speaker, VIP tickets only"));
        QString otherEvent;
        // Takes the last event that is neither the current one nor listed among the attendee
        // events.
        for (const QJsonValue &value : m_platform->data().events)
            if (records::idText(value.toObject().value("id")) != eventId()
                && !m_platform->data().attendeeEvents.contains(records::idText(value.toObject().value("id"))))
                otherEvent = records::idText(value.toObject().value("id"));
        QVERIFY(!otherEvent.isEmpty());
        ParticipantsScreen &elsewhere = openScreen(otherEvent);
        QVERIFY(elsewhere.ticketTypeFilter().all());
        QVERIFY(elsewhere.findChild<QCheckBox *>("scanTypesAll")->isChecked());

        // Back to every type.
        openScreen();
        QTRY_VERIFY(typeBox("Speaker") && typeBox("Speaker")->isChecked());
        // Choosing all types clears the single ones and takes the notice off the banner.
        m_screen->findChild<QCheckBox *>("scanTypesAll")->click();
        QVERIFY(m_screen->ticketTypeFilter().all());
        QVERIFY(!typeBox("Speaker")->isChecked());
        QVERIFY(!banner().startsWith("Printing"));
        storage::waitForStoreWrites();
        // Going back to all types removes the entry altogether; no empty object is left under the
        // app id.
        QVERIFY(test::readObject(m_home->dataDir() + "/scan-filters.json").value("ticketTypes").toObject().isEmpty());
    }
};

// Widgets need a full QApplication, so this runs with a display or an offscreen platform plugin.
QTEST_MAIN(TestScanDesk)
#include "tst_scandesk.moc"
