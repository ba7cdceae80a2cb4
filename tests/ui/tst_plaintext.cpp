// Text from the platform, the cache, the manifest or QZ Tray is shown as it is, never read as markup:
// markup fed through each screen comes out literally, in labels that take plain text only.
#include "records/records.h"
#include "rootharness.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/printjournal.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/standins.h"
#include "ui/i18n.h"
#include "ui/login/loginscreen.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printhistory.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/printtexts.h"
#include "ui/participants/scanpoller.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"
#include "ui/widgets/plaintooltip.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <memory>

using namespace lumbra;
using test::FakePlatform;

namespace {

// Markup that Qt would render: a picture from a device file, a local file, bold text.
const QString DEVICE_PICTURE = QStringLiteral("<img src=\"/dev/zero\">");
const QString EVENT_NAME = QStringLiteral("<img src=\"/some/local.png\"><b>Summit</b>");
// Hebrew letters followed by U+202E, the right-to-left override. Set into a sentence without
// isolation, the override would also turn round the words after it.
const QString RIGHT_TO_LEFT = QStringLiteral("\u05e9\u05dc\u05d5\u05dd\u202eevil");

// The first label under `root` that shows text and would interpret markup, described; empty when
// there is none. Labels that carry a picture have no text.
QString richLabel(const QWidget *root)
{
    // The search covers nested and hidden labels, but not `root` itself. Qt::AutoText, a label's
    // default format, is reported too, even when the current text has no tags, because a later
    // text could have some.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            return QStringLiteral("%1 (%2): \"%3\"")
                .arg(label->objectName(), label->parent()->metaObject()->className(), label->text());
    return {};
}

// What a tooltip shows: Qt renders it as rich text when it merely looks like markup.
QString shownTip(const QString &tip)
{
    // Mirrors Qt's own choice for tooltips: text that doesn't look like markup is drawn as it
    // stands, so it must not go through the HTML parser here.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Parsing the tip as HTML and reading it back undoes the escaping. Non-breaking spaces become
    // ordinary ones, so the result can be compared with the source text.
    QTextDocument shown;
    shown.setHtml(tip);
    return shown.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

} // namespace

// Feeds markup and bidirectional control characters through scripted server answers, model records
// and an event object, then reads back labels, cells and tooltips. init() prepares a fresh home,
// platform and installation; a test that needs state builds it afterwards, once its files or
// scripted answers are in place. Tests that need the whole application go through startRoot(), the
// others build a single screen or panel on the stack, which is gone before cleanup() runs.
class TestPlainText : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<FakePlatform> m_platform;
    // Optional because it can be filled in only once init() has the platform's base URL.
    std::optional<Installation> m_installation;
    // Built in the tests rather than in init(), so that storeSignedIn() can write its files first.
    // It stays null in the two isolation and tooltip tests.
    std::unique_ptr<storage::AppState> m_state;
    // Declared last, after the state and the installation it is constructed with, so that it is
    // also destroyed first.
    std::unique_ptr<ui::ApplicationRoot> m_root;

    demo::DemoPlatform &server() { return m_platform->server(); }

    ui::ApplicationRoot &startRoot()
    {
        m_root = std::make_unique<ui::ApplicationRoot>(*m_state, *m_installation);
        m_root->resize(1280, 960);
        m_root->show();
        // On a timeout QTRY_VERIFY executes a bare `return`, which would not compile in a function
        // returning a reference; the void lambda takes it up. A timeout is therefore recorded as a
        // failure, but startRoot() still returns the root and the calling test goes on.
        [&] { QTRY_VERIFY(!m_root->isStarting() && m_root->updateCheck().has_value()); }();
        return *m_root;
    }

    // Call this before the AppState is constructed. The sign-in and the completed onboarding
    // belong together: the test using them expects the root to arrive at the events screen.
    void storeSignedIn()
    {
        const QString dir = m_home->dataDir();
        const records::AuthRecord auth = m_platform->signedIn();
        test::writeFile(dir + "/auth.json", QJsonDocument(QJsonObject { { "auth", auth.toJson() } }).toJson());
        test::writeFile(dir + "/onboarding.json", R"({"onboarding": {"completed": true, "qzSkipped": true}})");
    }

private Q_SLOTS:
    void initTestCase() { ui::applyTheme(*qApp); }

    void init()
    {
        // The order matters: the installation is written into the home and points at the platform,
        // so both must exist before it.
        m_home = std::make_unique<test::TempHome>();
        m_platform = std::make_unique<FakePlatform>(40);
        m_installation = writeTestInstallation(*m_home, m_platform->baseUrl());
    }

    void cleanup()
    {
        // Teardown runs from the users to what they use: the root goes while its state, platform
        // and home are still there. Resetting is harmless in tests that left the root or the state
        // null.
        m_root.reset();
        // The picture loader is shared by the whole process and outlives the screens, so its
        // fetches must end before the platform that answers them is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        // Pending writes must finish while the temporary home still exists; otherwise they could
        // land in a directory that is being removed.
        storage::waitForStoreWrites();
        // Delivers events still queued from the finished work while the state is alive.
        QCoreApplication::processEvents();
        m_state.reset();
        m_platform.reset();
        m_home.reset();
    }

    void isolationKeepsTheSentenceInOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("isolated");
        const QString fsi = QStringLiteral("\u2068");
        const QString pdi = QStringLiteral("\u2069");
        QTest::newRow("plain") << "Ada Lovelace" << fsi + "Ada Lovelace" + pdi;
        // Empty text gets no special case: the result is the two isolate characters with nothing
        // between them.
        QTest::newRow("empty") << "" << fsi + pdi;
        // The override is kept in the text. The closing isolate ends its effect, so the rest of
        // the sentence keeps its order.
        QTest::newRow("right-to-left with an override") << RIGHT_TO_LEFT << fsi + RIGHT_TO_LEFT + pdi;
        // A stray closing isolate would end the isolation early: it is dropped.
        QTest::newRow("stray closing isolate") << "a\u2069\u202eb" << fsi + "a\u202eb" + pdi;
        // An isolate left open inside is closed before the outer one.
        QTest::newRow("open isolate") << "\u2067x" << fsi + "\u2067x" + pdi + pdi;
        // One opener and one closer inside match, so nothing is dropped or added; compare the rows
        // above, where one of the pair is missing.
        QTest::newRow("balanced isolate kept") << "\u2066x\u2069y" << fsi + "\u2066x\u2069y" + pdi;
    }

    void isolationKeepsTheSentenceInOrder()
    {
        QFETCH(QString, text);
        QFETCH(QString, isolated);
        QCOMPARE(ui::isolated(text), isolated);
        // Also checks that translate() puts the isolated value in unchanged, so "Ada Lovelace"
        // gives "Ticket of ", the opening isolate, the name and the closing isolate.
        QCOMPARE(
            ui::translate("participants.ticketOf", "en", { { "name", ui::isolated(text) } }), "Ticket of " + isolated);
    }

    // A tooltip that merely looks like markup is still shown as the text it is.
    void toolTipsShowTheirText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("picture") << DEVICE_PICTURE;
        QTest::newRow("entity") << "A &lt; B &amp; C";
        QTest::newRow("lines and blanks") << "Door  1\n<b>left</b>";
    }

    void toolTipsShowTheirText()
    {
        QFETCH(QString, text);
        const QString tip = ui::plainToolTip(text);
        // The tip has to be recognised as rich text; if Qt took it for plain text, its escapes
        // would be shown to the user as they are.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        // For the row "Door  1\n<b>left</b>" this needs both blanks and the line break to survive,
        // which plain HTML would collapse into a single space.
        QCOMPARE(shown.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), text);
        QCOMPARE(ui::plainToolTip(QString()), QString());
    }

    // The gate shows the manifest's version texts literally, and a link the desktop must not be
    // handed is no link: the gate offers the contact hint instead.
    void updateGate()
    {
        const QJsonObject manifest { { "minimumVersion", "2.0.0-<b>rc</b>" }, { "latestVersion", DEVICE_PICTURE },
            { "downloads", QJsonObject { { "linux", "file:///etc/passwd" } } } };
        // Scripted before startRoot(), since the root makes its update check while starting.
        server().script("GET", "/lumbra/manifest.json", { 200, QJsonDocument(manifest).toJson() });
        m_state = std::make_unique<storage::AppState>();
        ui::ApplicationRoot &root = startRoot();
        QCOMPARE(root.screen(), ui::Screen::UpdateGate);
        QWidget *gate = root.currentScreen();
        QCOMPARE(richLabel(gate), QString());
        const auto text = [gate](const char *name) { return gate->findChild<QLabel *>(name)->text(); };
        QCOMPARE(text("updateMinimumVersion"), "Minimum required version: " + ui::isolated("2.0.0-<b>rc</b>"));
        QCOMPARE(text("updateLatestVersion"), "Latest version: " + ui::isolated(DEVICE_PICTURE));
        // isVisible() also depends on the ancestors being shown, so the positive check on the hint
        // below relies on startRoot() having shown the root.
        QVERIFY(!gate->findChild<QPushButton *>("updateDownload")->isVisible());
        QVERIFY(gate->findChild<QLabel *>("updateContactHint")->isVisible());
    }

    void loginError()
    {
        const QString message = "<b>Locked</b> " + DEVICE_PICTURE;
        server().script("POST", "/login/", { 401, QJsonDocument(QJsonObject { { "message", message } }).toJson() });
        m_state = std::make_unique<storage::AppState>();
        // The screen stands alone here, without a root and with a null toast area, so the error
        // has to appear in the screen's own label.
        ui::LoginScreen screen(ui::ScreenContext { *m_state, *m_installation, nullptr });
        screen.resize(1280, 960);
        screen.show();
        const auto type = [&screen](const char *name, const QString &text) {
            auto *field = screen.findChild<QLineEdit *>(name);
            field->setFocus();
            QTest::keyClicks(field, text);
        };
        type("loginPlatformUrl", m_platform->baseUrl());
        type("loginEmail", "organizer@example.com");
        type("loginPassword", "demo");
        QTest::mouseClick(screen.findChild<QPushButton *>("loginSubmit"), Qt::LeftButton);
        auto *error = screen.findChild<QLabel *>("loginError");
        // Waits for both conditions: not being busy says little by itself, as it also holds before
        // a request has begun. The visible error shows that the refusal has arrived.
        QTRY_VERIFY(!screen.isBusy() && error->isVisible());
        QCOMPARE(error->text(), message);
        QCOMPARE(richLabel(&screen), QString());
    }

    // The events screen, and the sign-out dialog opened from it.
    void eventsAndSignOut()
    {
        const QJsonArray page { QJsonObject { { "id", 7 }, { "name", EVENT_NAME } } };
        server().script("GET", "/events/my-events/*",
            { 200, QJsonDocument(QJsonObject { { "data", page } }).toJson(QJsonDocument::Compact) });
        storeSignedIn();
        m_state = std::make_unique<storage::AppState>();
        ui::ApplicationRoot &root = startRoot();
        QTRY_COMPARE(root.screen(), ui::Screen::Events);
        QWidget *events = root.currentScreen();
        QTRY_VERIFY(!events->findChild<QWidget *>("eventsSpinner")->isVisible());
        QCOMPARE(richLabel(events), QString());
        // The scripted page holds a single event, so row 0 is the one with the markup name.
        const QModelIndex card = events->findChild<QListView *>("eventsList")->model()->index(0, 0);
        QCOMPARE(card.data(Qt::DisplayRole).toString(), EVENT_NAME);
        QCOMPARE(shownTip(card.data(Qt::ToolTipRole).toString()), EVENT_NAME);
        QTest::mouseClick(events->findChild<QPushButton *>("eventsLogoutButton"), Qt::LeftButton);
        auto *dialog = events->findChild<QWidget *>("signOutDialog");
        // The dialog must exist right after the click, and this check guards the pointer used
        // below; its becoming visible may take longer and is waited for.
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(richLabel(dialog), QString());
        QCOMPARE(dialog->findChild<QLabel *>("dialogTitle")->textFormat(), Qt::PlainText);
    }

    // The print journal's texts: names and printers from outside set off in sentences, the failure
    // text too, and the history's cells and tooltips as the texts they are.
    void printJournal()
    {
        m_state = std::make_unique<storage::AppState>();
        const ui::Translator tr(*m_state);
        const QDateTime now = QDateTime::currentDateTime();
        const QStringList printers { DEVICE_PICTURE, RIGHT_TO_LEFT };
        storage::JournalRecord sent = storage::newJournalRecord();
        sent.name = "<b>Ada</b> " + RIGHT_TO_LEFT;
        sent.outcome = storage::PrintOutcome::Sent;
        sent.printedOn = printers;
        storage::JournalRecord failed = storage::newJournalRecord();
        failed.name = DEVICE_PICTURE;
        failed.outcome = storage::PrintOutcome::Failed;
        failed.error = EVENT_NAME + " " + RIGHT_TO_LEFT;

        // The expected time comes from the same function the texts use, so these checks fix how
        // the sentences are put together, not the time format.
        const QString time = ui::printTimeText(sent.timeMs, now);
        // The names are isolated one by one before joining. A single isolate round the whole list
        // would let an override in one name reorder the comma and the names after it.
        const QString onPrinters = ui::isolated(DEVICE_PICTURE) + ", " + ui::isolated(RIGHT_TO_LEFT);
        ui::PrintMark mark;
        mark.prints.append({ sent.id, sent.timeMs, sent.outcome, sent.printedOn, sent.source });
        QCOMPARE(ui::describePrints(mark, now, tr), time + " · " + onPrinters + " · List");
        QCOMPARE(ui::printAgainQuestion(mark, now, tr),
            "Already printed at " + time + " on " + onPrinters + ". Print again?");

        // The window is declared before its child panel so that the panel is destroyed first and
        // leaves its parent; the other way round, the window would delete an object on the stack.
        QWidget window;
        ui::PrintHistoryPanel panel(tr, EVENT_NAME, &window);
        // Fixes the rows used below: row 0 is the failed print, row 1 the sent one.
        panel.model().setRecords({ failed, sent });
        window.resize(1280, 960);
        window.show();
        QCOMPARE(richLabel(&panel), QString());
        const auto cell = [&panel](int row, ui::PrintHistoryModel::Column column, int role) {
            return panel.model().index(row, column).data(role).toString();
        };
        // The table draws its cells as plain text; a tooltip needs its text escaped.
        QCOMPARE(cell(0, ui::PrintHistoryModel::Name, Qt::DisplayRole), DEVICE_PICTURE);
        QCOMPARE(cell(0, ui::PrintHistoryModel::Outcome, Qt::DisplayRole), failed.error);
        QCOMPARE(
            cell(0, ui::PrintHistoryModel::Outcome, Qt::AccessibleTextRole), "Failed: " + ui::isolated(failed.error));
        // The same error takes three forms: bare in the cell, isolated within a sentence for
        // accessibility, and escaped in the tooltip.
        QCOMPARE(shownTip(cell(0, ui::PrintHistoryModel::Outcome, Qt::ToolTipRole)), failed.error);
        QCOMPARE(cell(1, ui::PrintHistoryModel::Name, Qt::DisplayRole), sent.name);
        QCOMPARE(cell(1, ui::PrintHistoryModel::Printer, Qt::DisplayRole), printers.join(", "));
        // Goes through both rows in every column, so a tooltip added to another column with raw or
        // different text fails here.
        for (int column = 0; column < ui::PrintHistoryModel::ColumnCount; ++column)
            for (int row = 0; row < 2; ++row) {
                const QString tip = panel.model().index(row, column).data(Qt::ToolTipRole).toString();
                QVERIFY2(tip.isEmpty() || shownTip(tip) == failed.error, qPrintable(tip));
            }
    }

    // The event's name in the title, a buyer's name in the panel's "Ticket of" line and in the
    // notice of a scanned ticket.
    void participants()
    {
        test::StandIns standIns; // the badge goes to the viewer: no printer is set up
        test::await(storage::openCache());
        m_state = std::make_unique<storage::AppState>();
        m_state->setAuth(m_platform->signedIn());
        m_state->setIsOnline(true);
        const QString eventId = m_platform->server().data().largeEventId;
        QJsonObject event;
        for (const QJsonValue &value : m_platform->server().data().events)
            if (records::idText(value.toObject().value("id")) == eventId)
                event = value.toObject();
        // The renamed event is a copy handed straight to the screen's constructor, so the server's
        // own event keeps its name.
        event.insert("name", EVENT_NAME);

        // The first participant with an unscanned ticket is renamed, that ticket made out to another.
        QJsonArray participants = m_platform->server().data().participants.value(eventId);
        QString ticketId;
        const QString holder = "Grace <u>Hopper</u> " + RIGHT_TO_LEFT;
        const QString buyer = "<b>Ada</b> " + DEVICE_PICTURE;
        // Stops at the first ticket found: `break` leaves the inner loop, and the ticket id, now
        // set, ends the outer one.
        for (qsizetype i = 0; i < participants.size() && ticketId.isEmpty(); ++i) {
            QJsonObject participant = participants.at(i).toObject();
            QJsonArray tickets = participant.value("tickets").toArray();
            for (qsizetype t = 0; t < tickets.size(); ++t) {
                QJsonObject ticket = tickets.at(t).toObject();
                if (records::isRevoked(ticket) || records::isScanned(ticket))
                    continue;
                ticketId = records::idText(ticket.value("id"));
                ticket.insert("name", holder);
                // The JSON values taken out above are copies, so the change has to be written back
                // level by level: ticket into tickets, tickets into participant, participant into
                // participants. Leaving out a step would lose the new names.
                tickets.replace(t, ticket);
                participant.insert("tickets", tickets);
                participant.insert("firstName", "<b>Ada</b>");
                participant.insert("lastName", DEVICE_PICTURE);
                participants.replace(i, participant);
                break;
            }
        }
        QVERIFY(!ticketId.isEmpty());
        // The altered list is served by this script alone; the platform's own data still has the
        // old ticket, which matters for the scan below.
        server().script("GET", "/events/" + eventId + "/users/admin/*",
            { 200, QJsonDocument(participants).toJson(QJsonDocument::Compact) });

        QWidget window;
        window.resize(1280, 960);
        auto *toasts = new ui::ToastArea(&window);
        window.show();
        ui::ParticipantsScreen screen(ui::ScreenContext { *m_state, *m_installation, toasts }, event, &window);
        screen.resize(1280, 960);
        // Shortens the wait for the two polls needed before the scan.
        screen.scanPoller().setIntervalForTest(200);
        screen.show();
        QTRY_VERIFY(!screen.isLoading());
        QCOMPARE(screen.findChild<QLabel *>("participantsTitle")->text(), EVENT_NAME);
        QCOMPARE(richLabel(&screen), QString());

        const QList<ui::BadgeEntry> entries = screen.model().entries();
        // The row is looked up by the holder's name, since its position in the model is not known
        // here.
        const auto row = std::find_if(
            entries.begin(), entries.end(), [&holder](const ui::BadgeEntry &e) { return e.displayName == holder; });
        QVERIFY(row != entries.end());
        auto *list = screen.findChild<QListView *>("participantsList");
        const QModelIndex index = screen.model().index(int(row - entries.begin()), 0);
        // The row must be scrolled into view first, or its rectangle could lie outside the
        // viewport and the click would miss. The click lands 200 pixels left of the centre, so the
        // row has to be more than 400 pixels wide.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center() - QPoint(200, 0));
        auto *ticketOf = screen.findChild<QLabel *>("panelTicketOf");
        QTRY_VERIFY(ticketOf->isVisible());
        // The entry is listed under the holder, but this line names the buyer: first name
        // "<b>Ada</b>" and the picture as last name, joined by a space.
        QCOMPARE(ticketOf->text(), "Ticket of " + ui::isolated(buyer));
        // Checked again because the panel now shows texts that were not there at the first check.
        QCOMPARE(richLabel(&screen), QString());

        // Scan-to-print: the first poll only notes what was scanned before.
        const QString polls = "/events/" + eventId + "/tickets/admin/";
        m_state->setScanToPrint(true);
        // A scan made before the second request could still get into the first poll's answer. It
        // would then count as scanned earlier, and no badge would be printed.
        QTRY_VERIFY(server().requestsTo(polls).size() >= 2);
        QVERIFY(server().scanTicket(ticketId));
        // The scan carries the platform's own ticket, not made out to another: the buyer's badge.
        const QString notice = "Printing badge for " + ui::isolated(buyer);
        // Other toasts may be showing, so the notice is found by its exact text; the result is
        // then whether that label takes plain text.
        const auto shown = [toasts, &notice] {
            for (const QLabel *text : toasts->findChildren<QLabel *>("toastText"))
                if (text->text() == notice)
                    return text->textFormat() == Qt::PlainText;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shown(), 10000);
        QCOMPARE(richLabel(toasts), QString());
        // The badge is opened by a separate process, so its call is waited for; exactly one is
        // expected for one scan.
        QTRY_COMPARE(standIns.invocations("xdg-open").size(), 1);
        m_state->setScanToPrint(false);
    }
};

QTEST_MAIN(TestPlainText)
#include "tst_plaintext.moc"
