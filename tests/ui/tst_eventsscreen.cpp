// The events screen against the demo platform on localhost and a real cache in a temporary home.
//
// Object names, for tests that drive the screen from outside:
//   eventsScreen          the screen (EventsScreen)
//   eventsTitle, eventsSubtitle
//   eventsOfflineSign     amber "Offline" sign, shown only while offline
//   eventsLanguage        compact language selector
//   eventsModeButton      "Show past events" / "Show upcoming events"
//   eventsSettingsButton  "Settings" (emits settingsRequested)
//   eventsLogoutButton    "Logout" (opens the sign-out dialog)
//   eventsNotice          amber notice above the list
//   eventsSpinner         shown while the first page loads
//   eventsEmpty           "No events found"
//   eventsScroll          the scrolling page holding the list and its footer
//   eventsList            the cards (QListView; Return, Enter or Space opens the current card)
//   eventsCount           "{count} of {total} events"
//   eventsLoadMore        "Load more"
//   signOutDialog         the sign-out dialog, with signOutDescription, signOutClearCache (check box),
//                         signOutClearCacheHint, signOutCancel and signOutConfirm
#include "native/installation.h"
#include "printing/consolelog.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "storage/settingsstore.h"
#include "support/async.h"
#include "support/fakeplatform.h"
#include "support/temphome.h"
#include "ui/events/eventcardtext.h"
#include "ui/events/eventlistmodel.h"
#include "ui/events/eventsscreen.h"
#include "ui/screencontext.h"
#include "ui/style/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/remotepictures.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace lumbra;
using lumbra::ui::EventListModel;
using lumbra::ui::EventsScreen;

namespace {

// The bare path keys the request log and the reply delay. Scripted replies append "*" to it,
// because the screen's requests carry a query string after the path.
const QString MY_EVENTS = QStringLiteral("/events/my-events/");

// Wraps the events in the object shape of a platform page, with the list under "data". The total
// is not part of the body: tests that script a page pass it separately in the amount-all header.
QByteArray pageBody(const QJsonArray &events)
{
    return QJsonDocument(QJsonObject { { "data", events } }).toJson(QJsonDocument::Compact);
}

// Going through QVariant lets number and text ids compare alike: 1 becomes "1" and "a" stays "a".
// QJsonValue::toString() would turn a number id into an empty string.
QStringList idsOf(const QList<QJsonObject> &events)
{
    QStringList ids;
    for (const QJsonObject &event : events)
        ids.append(event.value("id").toVariant().toString());
    return ids;
}

// An empty startDate leaves the member out altogether, which gives a record without a date rather
// than one with an empty date. cacheFallback() uses this to see where undated events are sorted.
QJsonObject cachedEvent(const QString &id, const QString &startDate)
{
    QJsonObject event { { "id", id }, { "name", QStringLiteral("Cached %1").arg(id) } };
    if (!startDate.isEmpty())
        event.insert("startDate", startDate);
    return event;
}

} // namespace

// Each test gets its own home, platform, state and installation from init(), and cleanup() drops
// them again. Screens are local variables of the test functions, so they are gone before cleanup()
// destroys the state and installation they were given.
class TestEventsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Empty once a test has stopped the platform by resetting it. From then on organisedEvents()
    // and anything else that goes through server() must not be called in that test.
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    // Copied out in init(), so the cache can still be addressed by this id after m_platform has
    // been reset.
    QString m_appId;

    // The first load is already under way when this returns, so delays, scripted replies and
    // changes to m_state or m_installation that should affect it must be in place beforehand. The
    // screen has to be shown, since isVisible() is false for every child of a hidden window.
    std::unique_ptr<EventsScreen> makeScreen()
    {
        auto screen = std::make_unique<EventsScreen>(ui::ScreenContext { *m_state, *m_installation, nullptr });
        screen->resize(1280, 960);
        screen->show();
        return screen;
    }

    // Never returns null: an unknown name ends the whole test program through qFatal(). QVERIFY
    // cannot be used here, because it expands to a plain return and this function has a result.
    template<typename T> T *child(QWidget &screen, const char *name)
    {
        T *found = screen.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    QListView *list(EventsScreen &screen) { return child<QListView>(screen, "eventsList"); }
    QString countLine(EventsScreen &screen) { return child<QLabel>(screen, "eventsCount")->text(); }
    QPushButton *loadMore(EventsScreen &screen) { return child<QPushButton>(screen, "eventsLoadMore"); }
    // True only if the widget and all its parents are visible, so a widget inside a hidden
    // container counts as not shown.
    bool shown(EventsScreen &screen, const char *name) { return child<QWidget>(screen, name)->isVisible(); }

    // Reads the records back from the view's model in display order. The static_cast holds only
    // while the view has the EventListModel set directly; a proxy model in between would make it
    // undefined behaviour.
    QList<QJsonObject> rows(EventsScreen &screen)
    {
        const auto *model = static_cast<const EventListModel *>(list(screen)->model());
        QList<QJsonObject> events;
        for (int row = 0; row < model->rowCount(); ++row)
            events.append(model->event(row));
        return events;
    }

    // The total expected in past mode: all demo events minus those held as attendee events. Past
    // mode sends no "from" limit, so upcoming events count as well. Needs a running platform.
    int organisedEvents() const
    {
        return int(m_platform->server().data().events.size() - m_platform->server().data().attendeeEvents.size());
    }

    // Reads the cache itself rather than the screen, and only the events stored under this
    // platform's id.
    QList<QJsonObject> cached() { return test::await(storage::loadCachedEvents(m_appId)); }

    // On a timeout the macro marks the test as failed but returns from this helper only, so the
    // calling test goes on to its next line.
    void waitLoaded(EventsScreen &screen) { QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading(), 10000); }

    // The button toggles between the modes, so the screen must be in upcoming mode when this is
    // called. It returns after the first past page has been handled, which leaves tests free to
    // script or delay the requests that follow.
    void switchToPast(EventsScreen &screen)
    {
        QTest::mouseClick(child<QPushButton>(screen, "eventsModeButton"), Qt::LeftButton);
        waitLoaded(screen);
        QVERIFY(screen.isPastMode());
    }

private Q_SLOTS:
    // The home comes first, so that whatever is stored later lands in the temporary folder. The
    // platform must exist before the state and the installation, which take the sign-in and the
    // base address from it.
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_platform = std::make_unique<test::FakePlatform>();
        m_state = std::make_unique<storage::AppState>();
        m_state->setIsOnline(true);
        m_appId = m_platform->appId();
        m_state->setAuth(m_platform->signedIn());
        m_installation = std::make_unique<Installation>(
            Installation::fromJson(QJsonObject { { "apiBaseUrl", m_platform->baseUrl() } }, "installation.json"));
    }

    // Pictures still on their way when the last test ends would be left suspended at exit.
    void cleanupTestCase() { QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000); }

    // Runs after failed tests too. Resetting a pointer that a test has already emptied does
    // nothing, so tests that stop the platform need no special case. The home goes last, after
    // everything that may still use files in it.
    void cleanup()
    {
        m_platform.reset();
        m_state.reset();
        m_installation.reset();
        m_home.reset();
    }

    // Checks the first request through the platform's log and then what the screen and the cache
    // make of the reply. The spinner is looked at right after construction, before waitLoaded()
    // gives the reply time to arrive.
    void upcomingFirstPageQuery()
    {
        auto screen = makeScreen();
        QVERIFY(shown(*screen, "eventsSpinner"));
        QVERIFY(!shown(*screen, "eventsList"));
        waitLoaded(*screen);

        // A single request shows that building and showing the screen do not both start a load.
        const QList<demo::LoggedRequest> requests = m_platform->server().requestsTo(MY_EVENTS);
        QCOMPARE(requests.size(), 1);
        const QUrlQuery query(QUrl(requests.first().target).query());
        // The lower limit is the start of the local day, sent in UTC with milliseconds. Two hours
        // ahead of UTC, midnight on 15 June is sent as 14 June, 22:00:00.000Z, so events from
        // earlier today still count as upcoming.
        const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
        // Full decoding makes the comparison independent of whether the colons were
        // percent-encoded in the address.
        QCOMPARE(
            query.queryItemValue("from", QUrl::FullyDecoded), midnight.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        QCOMPARE(query.queryItemValue("order"), QStringLiteral("asc"));
        QCOMPARE(query.queryItemValue("roles"), QStringLiteral("2"));
        QCOMPARE(query.queryItemValue("limit"), QStringLiteral("25"));
        QCOMPARE(query.queryItemValue("offset"), QStringLiteral("0"));

        QVERIFY(screen->eventCount() > 0);
        // Fewer events than the limit of 25 means the first page is the whole list, which is why
        // "Load more" has to be hidden below.
        QVERIFY(screen->eventCount() < 25);
        QVERIFY(!shown(*screen, "eventsSpinner"));
        QVERIFY(!shown(*screen, "eventsNotice"));
        QVERIFY(!loadMore(*screen)->isVisible());
        // Nothing is awaited between the end of loading and this read except the read itself, so
        // the page must already be in the cache when isLoading() turns false.
        QCOMPARE(idsOf(cached()).size(), screen->eventCount());
    }

    // Follows past mode through its first page, the further page and a language change. The
    // numbers rest on the demo data: with 30 organised events, the first page shows 25 and the
    // second request brings the other 5.
    void pastModeWithLoadMore()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        switchToPast(*screen);
        auto *modeButton = child<QPushButton>(*screen, "eventsModeButton");
        QCOMPARE(modeButton->text(), QStringLiteral("Show upcoming events"));
        QCOMPARE(ui::buttonKind(modeButton), ui::ButtonKind::Filled);

        const int total = organisedEvents();
        // Above 25 there is a second page to ask for, and below 50 that one page completes the
        // list. Demo data outside this range would make the later checks fail for the wrong
        // reason, so it is reported here.
        QVERIFY2(total > 25 && total < 50, "the demo data holds one further page of organised events");
        QCOMPARE(screen->eventCount(), 25);
        QCOMPARE(countLine(*screen), QStringLiteral("25 of %1 events").arg(total));
        QVERIFY(loadMore(*screen)->isVisible());
        const QStringList firstPage = idsOf(rows(*screen));

        // Set after the earlier loads so that only the further page is slowed. Without the delay
        // the busy state could be over before the checks that follow the click.
        m_platform->server().setDelay(MY_EVENTS, 300);
        QTest::mouseClick(loadMore(*screen), Qt::LeftButton);
        QVERIFY(screen->isLoadingMore());
        QVERIFY(!loadMore(*screen)->isEnabled());
        QVERIFY(ui::isButtonBusy(loadMore(*screen)));
        QCOMPARE(loadMore(*screen)->text(), QStringLiteral("Loading..."));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoadingMore(), 10000);

        // The offset equals the number of events already shown. Mode and order have to be repeated
        // for the further page, or it would continue a different list.
        const QUrlQuery further(QUrl(m_platform->server().requestsTo(MY_EVENTS).last().target).query());
        QCOMPARE(further.queryItemValue("offset"), QStringLiteral("25"));
        QVERIFY(!further.hasQueryItem("from"));
        QCOMPARE(further.queryItemValue("order"), QStringLiteral("desc"));
        QCOMPARE(screen->eventCount(), total);
        // The further page must be appended: the first 25 rows keep both their ids and their
        // order.
        QCOMPARE(idsOf(rows(*screen)).mid(0, 25), firstPage);
        // QString::arg() replaces every occurrence of %1, so the one total fills both places.
        QCOMPARE(countLine(*screen), QStringLiteral("%1 of %1 events").arg(total));
        QVERIFY(!loadMore(*screen)->isVisible());

        // Only first pages are cached: the upcoming one at the start and the past one, which holds it.
        QStringList cachedIds = idsOf(cached());
        // Both lists are sorted because the cache returns events in an order of its own. With 30
        // events in total the cache still holds 25, as the further page is shown but not stored.
        QStringList expected = firstPage;
        cachedIds.sort();
        expected.sort();
        QCOMPARE(cachedIds, expected);

        // The count and the button text follow a language change at once, with no reload and no
        // wait. Notices behave differently, as cacheFallback() checks.
        m_state->setLanguage("de");
        QCOMPARE(countLine(*screen), QStringLiteral("%1 von %1 Events").arg(total));
        QCOMPARE(modeButton->text(), QStringLiteral("Kommende Events anzeigen"));
    }

    // A failed further page leaves the list, the notice and the button as they were, so the user
    // can simply press again.
    void loadMoreFailureChangesNothing()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        switchToPast(*screen);
        // Installed after the first past page has come, so that "Load more" meets it. The final
        // argument 1 limits the script to one request, which lets the second click below reach the
        // real data.
        m_platform->server().script("GET", MY_EVENTS + "*", demo::ScriptedReply(500, "{}", {}, 1));
        QTest::mouseClick(loadMore(*screen), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoadingMore(), 10000);
        QCOMPARE(screen->eventCount(), 25);
        QVERIFY(!shown(*screen, "eventsNotice"));
        QVERIFY(loadMore(*screen)->isEnabled());
        QCOMPARE(loadMore(*screen)->text(), QStringLiteral("Load more"));

        QTest::mouseClick(loadMore(*screen), Qt::LeftButton);
        // The retry must ask for the page that failed. If the failure had moved the offset on, the
        // list would stay short of the full count.
        QTRY_COMPARE_WITH_TIMEOUT(screen->eventCount(), organisedEvents(), 10000);
    }

    // The overtaken reply is once a good page and once an error, because both could do damage: the
    // page by replacing the list, the error by raising a notice or falling back to the cache.
    void modeSwitchOvertakesLoad_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("overtaken page") << 200;
        QTest::newRow("overtaken failure") << 500;
    }

    // Switches the mode while the first load is still waiting for its reply, then checks that this
    // reply has no effect on list, total, notice or cache.
    void modeSwitchOvertakesLoad()
    {
        QFETCH(int, status);
        // The id 777 marks the overtaken reply, so any trace of it can be recognised in the rows
        // and in the cache. Its header claims 90 events, which would give it away in total() as
        // well.
        const QJsonArray stale { QJsonObject { { "id", 777 }, { "name", "Stale upcoming event" } } };
        m_platform->server().script(
            "GET", MY_EVENTS + "*", demo::ScriptedReply(status, pageBody(stale), { { "amount-all", "90" } }, 1));
        m_platform->server().setDelay(MY_EVENTS, 300);
        QSignalSpy logged(&m_platform->server(), &demo::DemoPlatform::requestLogged);

        auto screen = makeScreen();
        // The switch must wait until the platform has logged the first request. Otherwise the past
        // request could arrive first and use up the one scripted reply meant for the upcoming
        // load.
        QTRY_COMPARE(logged.size(), 1);
        // Created after the first load has begun, so it counts two signals: one as the switch
        // starts the new load, and one as that load ends. A third would mean that the overtaken
        // reply had also ended a load.
        QSignalSpy loading(screen.get(), &EventsScreen::loadingChanged);
        QTest::mouseClick(child<QPushButton>(*screen, "eventsModeButton"), Qt::LeftButton);
        QVERIFY(screen->isLoading());
        QCOMPARE(loading.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(loading.size(), 2, 10000);
        // Leaves time for a late effect of the overtaken reply to show up before the final checks.
        QTest::qWait(100);

        QCOMPARE(loading.size(), 2);
        QVERIFY(!idsOf(rows(*screen)).contains("777"));
        QCOMPARE(screen->total(), qint64(organisedEvents()));
        QCOMPARE(screen->notice(), QString());
        QVERIFY(!idsOf(cached()).contains("777"));
        // A number id could also be stored in its floating-point spelling, so both spellings are
        // ruled out.
        QVERIFY(!idsOf(cached()).contains("777.0"));
    }

    // The same race for a further page: it is requested in past mode and arrives after the screen
    // has gone back to upcoming events. The two clicks follow each other directly, and the delay
    // keeps the further page on its way meanwhile.
    void furtherPageAfterModeSwitchIsDropped()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        switchToPast(*screen);
        m_platform->server().setDelay(MY_EVENTS, 300);
        QTest::mouseClick(loadMore(*screen), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(*screen, "eventsModeButton"), Qt::LeftButton);
        QVERIFY(!screen->isPastMode());
        waitLoaded(*screen);
        // Longer than the 300 ms delay, so the dropped page has had time to arrive before the
        // counts are read.
        QTest::qWait(400);
        const int upcoming = screen->eventCount();
        QVERIFY(upcoming < 25);
        // Count and total must both belong to the upcoming list. Past events appended late would
        // raise the count, and a past total would exceed it.
        QCOMPARE(screen->total(), qint64(upcoming));
        QVERIFY(!screen->isLoadingMore());
    }

    // Different ways for the platform to fail that must all lead to the same notice. The row
    // without cached events shows that the notice does not depend on having something to show.
    void cacheFallback_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("withCache");
        QTest::newRow("platform stopped, cache") << "stopped" << true;
        QTest::newRow("platform stopped, nothing cached") << "stopped" << false;
        QTest::newRow("error status, cache") << "503" << true;
        QTest::newRow("session expired, cache") << "expired" << true;
        QTest::newRow("installation without the platform address, cache") << "no address" << true;
    }

    // The failure is arranged before makeScreen(), because the first load starts there. The cache
    // is filled through the storage functions, not by an earlier successful load.
    void cacheFallback()
    {
        QFETCH(QString, failure);
        QFETCH(bool, withCache);
        if (withCache) {
            // Saved as a, b, c and expected back as c, a, b: the latest start first (July, then
            // March) and the undated record last.
            const QList<QJsonObject> mine { cachedEvent("a", "2026-03-01T09:00:00Z"), cachedEvent("b", ""),
                cachedEvent("c", "2026-07-01T09:00:00Z") };
            test::await(storage::saveEvents(m_appId, mine));
            // Stored under another platform's id. Its May date would put it between c and a if the
            // cache were read without regard to the id.
            const QList<QJsonObject> others { cachedEvent("z", "2026-05-01T09:00:00Z") };
            test::await(storage::saveEvents("another-platform", others));
        }
        // The expired session keeps the real app id, so its cached events are still found although
        // both tokens are refused. The last case replaces the installation with one read from an
        // empty object.
        if (failure == "stopped")
            m_platform.reset();
        else if (failure == "503")
            m_platform->server().script("GET", MY_EVENTS + "*", demo::ScriptedReply(503, "{}"));
        else if (failure == "expired")
            m_state->setAuth(records::AuthRecord { "stale", "unknown-refresh", m_appId, m_platform->baseUrl() });
        else
            m_installation = std::make_unique<Installation>(Installation::fromJson({}, "installation.json"));

        auto screen = makeScreen();
        waitLoaded(*screen);
        QCOMPARE(screen->notice(), QStringLiteral("Offline - showing cached data"));
        QVERIFY(shown(*screen, "eventsNotice"));
        // A refused refresh ends the session, yet the cached list stays on screen together with
        // the notice.
        if (failure == "expired")
            QVERIFY(!m_state->auth());
        if (!withCache) {
            QVERIFY(shown(*screen, "eventsEmpty"));
            QCOMPARE(child<QLabel>(*screen, "eventsEmpty")->text(), QStringLiteral("No events found"));
            QVERIFY(!shown(*screen, "eventsList"));
            return;
        }
        QCOMPARE(idsOf(rows(*screen)), (QStringList { "c", "a", "b" }));
        QCOMPARE(countLine(*screen), QStringLiteral("3 of 3 events"));
        // All three cached events are shown at once, so there is no further page to offer.
        QVERIFY(!loadMore(*screen)->isVisible());

        // The notice keeps the language it was made in.
        m_state->setLanguage("de");
        QCOMPARE(screen->notice(), QStringLiteral("Offline - showing cached data"));
    }

    // An error status gives a message with its number, while a transport failure gives an empty
    // one. The notice then stays hidden and "No events found" is all the user sees.
    void platformAndCacheFail_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice");
        QTest::newRow("error status") << "500"
                                      << "Failed to fetch events: 500";
        QTest::newRow("transport failure has no message") << "stopped"
                                                          << "";
    }

    // Differs from the row without cached events in cacheFallback(): there the cache could be read
    // and was empty, which gives the offline notice. Here reading fails as well, so the platform's
    // own error is what remains to be shown.
    void platformAndCacheFail()
    {
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        // A folder where the database file should be: the cache cannot be opened at all.
        QVERIFY(QDir().mkpath(m_home->configDir() + "/lumbra.db"));
        if (failure == "stopped")
            m_platform.reset();
        else
            m_platform->server().script("GET", MY_EVENTS + "*", demo::ScriptedReply(500, "{}"));

        auto screen = makeScreen();
        waitLoaded(*screen);
        QCOMPARE(screen->notice(), notice);
        // The notice area is visible exactly when there is text for it, so an empty message must
        // not leave an empty amber box.
        QCOMPARE(shown(*screen, "eventsNotice"), !notice.isEmpty());
        QVERIFY(shown(*screen, "eventsEmpty"));
    }

    // A page that came is what the screen shows, also when the offline copy cannot take it (a full
    // disk) and whether or not that copy can still be read: one console warning, a notice that says
    // so, and the earlier copy left whole.
    void failedCacheWrite_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("cache still readable") << true;
        QTest::newRow("cache unreadable too") << false;
    }

    // Arranges a database that can be opened but refuses new rows, then loads a good page. The
    // screen must take its rows from the page and not fall back to the earlier copy.
    void failedCacheWrite()
    {
        QFETCH(bool, readable);
        const QList<QJsonObject> earlier { cachedEvent("old", "2026-01-01T09:00:00Z") };
        // This save also creates the database file and its events table, which the INSERT and the
        // trigger below depend on.
        test::await(storage::saveEvents(m_appId, earlier));
        // A second connection to the same file makes every new row fail, and for the second case
        // leaves a record behind that no read can parse.
        {
            // The inner block destroys the connection and its query before removeDatabase() is
            // called. Qt warns about a connection still in use otherwise.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tamper");
            db.setDatabaseName(m_home->configDir() + "/lumbra.db");
            QVERIFY(db.open());
            QSqlQuery query(db);
            // The broken record has to go in before the trigger exists, since the trigger would
            // refuse this row too.
            if (!readable)
                QVERIFY(query.exec("INSERT INTO events VALUES ('bad', '" + m_appId + "', 'not json', 'x')"));
            // RAISE(ABORT) undoes the INSERT and reports the given text as the error. The same
            // text is expected at the end of the console warning below.
            QVERIFY(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, "
                               "'database or disk is full'); END"));
            db.close();
        }
        QSqlDatabase::removeDatabase("tamper");

        // Starts after the tampering, so it records what the screen's own load reports.
        ConsoleLog log;
        auto screen = makeScreen();
        waitLoaded(*screen);
        const QStringList shownIds = idsOf(rows(*screen));
        QVERIFY(!shownIds.isEmpty());
        QVERIFY(!shownIds.contains("old"));
        QCOMPARE(screen->notice(), QStringLiteral("The offline copy could not be updated"));
        QVERIFY(shown(*screen, "eventsNotice"));
        // Compares the whole text and requires a count of exactly one, so a warning repeated for
        // each event of the page would fail here.
        QCOMPARE(log.texts(QtWarningMsg).count("Could not update the offline copy: database or disk is full"), 1);
        // Limited to the readable case, because the broken record makes a read of the cache fail
        // in the other.
        if (readable)
            QCOMPARE(idsOf(cached()), QStringList { "old" });
    }

    // The stored preference sets how the box starts, and "toggle" says whether the test clicks it.
    // Both starting values are covered, and so are both outcomes.
    void signOutDialog_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("toggle");
        QTest::newRow("stored true, unticked: cache kept") << true << true;
        QTest::newRow("stored false, ticked: cache cleared") << false << true;
        QTest::newRow("stored true, left ticked: cache cleared") << true << false;
    }

    // Takes one sign-out from the button to the stored preference. The choice in the dialog must
    // decide whether the cache survives and must also be remembered for the next time.
    void signOutDialog()
    {
        QFETCH(bool, stored);
        QFETCH(bool, toggle);
        m_state->setClearCacheOnLogout(stored);
        auto screen = makeScreen();
        waitLoaded(*screen);
        // Without events in the cache at this point, finding it empty after the sign-out would
        // prove nothing.
        QVERIFY(!cached().isEmpty());

        QTest::mouseClick(child<QPushButton>(*screen, "eventsLogoutButton"), Qt::LeftButton);
        // The QPointer turns null when the dialog is deleted, which is how the end of the sign-out
        // is detected below. The plain pointers to the dialog's children must not be used after
        // that.
        QPointer<QDialog> dialog = child<QDialog>(*screen, "signOutDialog");
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Log out?"));
        auto *box = child<QCheckBox>(*dialog, "signOutClearCache");
        auto *hint = child<QLabel>(*dialog, "signOutClearCacheHint");
        QCOMPARE(box->text(), QStringLiteral("Also clear cached events and participants from this device"));
        QCOMPARE(box->isChecked(), stored);
        QCOMPARE(hint->isVisible(), stored);
        // Clicks near the left edge, where the tick box is drawn, because the centre of a wide
        // widget may lie beyond its text and miss.
        if (toggle)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        // A click inverts the stored value: true with a click gives false, false with a click
        // gives true, and true without a click stays true.
        const bool clear = stored != toggle;
        QCOMPARE(box->isChecked(), clear);
        QCOMPARE(hint->isVisible(), clear);
        if (clear)
            QCOMPARE(hint->text(),
                QStringLiteral("Without a cache this device can't show events or print badges while offline."));

        auto *confirm = child<QPushButton>(*dialog, "signOutConfirm");
        QCOMPARE(confirm->text(), QStringLiteral("Log out"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        if (clear) {
            // Emptying the cache runs on its own thread: meanwhile nothing can be pressed twice.
            QVERIFY(ui::isButtonBusy(confirm));
            QVERIFY(!child<QPushButton>(*dialog, "signOutCancel")->isEnabled());
        }
        QTRY_VERIFY(!m_state->auth());
        QTRY_VERIFY(!dialog);
        QCOMPARE(m_state->clearCacheOnLogout(), clear);
        QCOMPARE(cached().isEmpty(), clear);
        // The preference is written in the background. Waiting for the writes makes sure the read
        // below sees the new value and not the one from before.
        storage::waitForStoreWrites();
        const auto preferences = test::await(storage::loadPreferences());
        QVERIFY(preferences);
        QCOMPARE(preferences->clearCacheOnLogout, clear);
    }

    // Dismisses the dialog first with the button and then with Escape. Both must remove it and
    // leave the user signed in.
    void signOutDialogCancelAndEscape()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        for (const bool escape : { false, true }) {
            QTest::mouseClick(child<QPushButton>(*screen, "eventsLogoutButton"), Qt::LeftButton);
            QPointer<QDialog> dialog = child<QDialog>(*screen, "signOutDialog");
            QTRY_VERIFY(dialog->isVisible());
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(*dialog, "signOutCancel"), Qt::LeftButton);
            // The dialog may already be deleted when this is polled, so the null test has to come
            // before isVisible(). The next line then waits for the deletion itself, or the second
            // round could find the old dialog by its name.
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            QTRY_VERIFY(!dialog);
        }
        QVERIFY(m_state->auth());
    }

    // Feeds the screen a page with incomplete and malformed entries. The two that are not objects,
    // 42 and the text, are dropped, and the other six must be listed and cached even if their
    // fields are unusable.
    void badEventRecords()
    {
        const QString media = m_platform->baseUrl() + "/media/";
        const QJsonArray page { QJsonObject { { "id", 1 }, { "name", "Dates unknown" }, { "startTime", "tba" },
                                    { "endTime", QJsonValue::Null } },
            QJsonObject { { "id", 2 } }, 42, "not an event",
            QJsonObject { { "id", 3 }, { "title", "Unreachable picture" }, { "image", "http://localhost:1/x.png" } },
            QJsonObject { { "id", 4 }, { "name", "Missing picture" }, { "image", media + "nothing/here.png" } },
            QJsonObject { { "id", 5 }, { "name", "Not an address" }, { "image", "::::" } },
            QJsonObject { { "id", 6 }, { "name", "Picture" }, { "image", media + "event/1001.jpg" },
                { "startTime", "2026-06-15T09:00:00+02:00" } } };
        // The header gives 6, the number of usable records, although the array has 8 entries. The
        // count line can therefore read "6 of 6 events".
        m_platform->server().script(
            "GET", MY_EVENTS + "*", demo::ScriptedReply(200, pageBody(page), { { "amount-all", "6" } }));

        auto screen = makeScreen();
        waitLoaded(*screen);
        QCOMPARE(idsOf(rows(*screen)), (QStringList { "1", "2", "3", "4", "5", "6" }));
        QCOMPARE(screen->notice(), QString());
        QCOMPARE(countLine(*screen), QStringLiteral("6 of 6 events"));
        QCOMPARE(cached().size(), 6);
        const QAbstractItemModel *model = list(*screen)->model();
        // A start time of "tba" and a null end time give an empty date text, and a record without
        // a name gives an empty name. Neither removes the row.
        QCOMPARE(model->index(0, 0).data(EventListModel::DatesRole).toString(), QString());
        QCOMPARE(model->index(1, 0).data(EventListModel::NameRole).toString(), QString());

        // One store shared by the whole program, so its fetches can outlast this screen.
        // cleanupTestCase() waits for it for that reason.
        auto &pictures = ui::RemotePictures::shared();
        QTRY_VERIFY_WITH_TIMEOUT(pictures.hasFailed("http://localhost:1/x.png"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pictures.hasFailed(media + "nothing/here.png"), 10000);
        // Null until the fetch is done, so asking repeatedly doubles as waiting. It also shows
        // that the failed addresses do not hold up a good one.
        QTRY_VERIFY_WITH_TIMEOUT(!pictures.picture(media + "event/1001.jpg", 64, 6, 1.0).isNull(), 10000);
        // Paints the whole screen once with failed and loaded pictures side by side. No pixels are
        // compared: the point is that painting gets through.
        QVERIFY(!screen->grab().isNull());
    }

    // Opens cards by mouse, Return and Space, and checks that the signal carries the complete
    // record of the card. takeFirst() empties the spy each time, so the next count starts from
    // zero.
    void choosingAnEvent()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        QVERIFY(screen->eventCount() >= 2);
        const QList<QJsonObject> events = rows(*screen);
        QSignalSpy chosen(screen.get(), &EventsScreen::eventChosen);

        QListView *view = list(*screen);
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the view around it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().first().toJsonObject(), events.at(1));

        // Keyboard alone: Tab from the header's last button reaches the cards; arrows move, Return opens.
        QApplication::setActiveWindow(screen.get());
        // Key focus needs an active window; until then QApplication::focusWidget() may be null and
        // the key click below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(screen.get()));
        // Clears the current card left by the mouse click, so that row 0 below can only come from
        // the list receiving focus through Tab.
        view->setCurrentIndex({});
        child<QPushButton>(*screen, "eventsLogoutButton")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex().row(), 0);
        // Down moves from row 0 to row 1, which Return opens. Up then goes back to row 0, which
        // Space opens.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().first().toJsonObject(), events.at(1));
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(chosen.takeFirst().first().toJsonObject(), events.at(0));

        QSignalSpy settings(screen.get(), &EventsScreen::settingsRequested);
        QTest::mouseClick(child<QPushButton>(*screen, "eventsSettingsButton"), Qt::LeftButton);
        QCOMPARE(settings.size(), 1);
    }

    // Checks the list as a screen reader sees it, through the accessibility interface instead of
    // the widgets.
    void accessibleCards()
    {
        auto screen = makeScreen();
        waitLoaded(*screen);
        const QModelIndex first = list(*screen)->model()->index(0, 0);
        const QString spoken = first.data(Qt::AccessibleTextRole).toString();
        // The spoken text begins with the event's name and continues after a comma, so a bare name
        // would not pass.
        QVERIFY(spoken.startsWith(first.data(EventListModel::NameRole).toString() + ", "));
        QCOMPARE(list(*screen)->accessibleName(), QStringLiteral("My Events"));

        // Each card is a list item of its own, named by its spoken text; its default action opens it.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(list(*screen));
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::List);
        QCOMPARE(face->childCount(), screen->eventCount());
        QAccessibleInterface *second = face->child(1);
        QVERIFY(second);
        QCOMPARE(second->role(), QAccessible::ListItem);
        QCOMPARE(second->text(QAccessible::Name), list(*screen)->model()->index(1, 0).data(Qt::AccessibleTextRole));
        QCOMPARE(face->indexOfChild(second), 1);
        // Asking again must give the same interface object and not a new one for each call. Lookup
        // by index and lookup by position have to agree on it as well.
        QCOMPARE(face->child(1), second);
        // Both rect() and childAt() use screen coordinates, so the centre can be passed on without
        // mapping.
        QCOMPARE(face->childAt(second->rect().center().x(), second->rect().center().y()), second);
        QVERIFY(second->actionInterface());
        QCOMPARE(second->actionInterface()->actionNames().first(), QAccessibleActionInterface::pressAction());
        QSignalSpy chosen(screen.get(), &EventsScreen::eventChosen);
        // The press action has to do what a click does: emit eventChosen with the card's record
        // and make that card the current one.
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.takeFirst().first().toJsonObject(), rows(*screen).at(1));
        QCOMPARE(list(*screen)->currentIndex().row(), 1);
    }

    // At 800 × 600 the actions move under the titles rather than out of the window, German included.
    void smallWindowKeepsTheActionsInView()
    {
        // Set before the screen is made, so the first layout is already done with the German
        // texts.
        m_state->setLanguage(QStringLiteral("de"));
        auto screen = makeScreen();
        waitLoaded(*screen);
        // The screen starts at 1280 x 960 and is shrunk afterwards, so the layout has to react to
        // a resize. If its minimum size were larger than 800 x 600, the size check below would
        // time out.
        screen->resize(800, 600);
        QTRY_COMPARE(screen->size(), QSize(800, 600));
        for (const char *name :
            { "eventsLanguage", "eventsModeButton", "eventsSettingsButton", "eventsLogoutButton" }) {
            QWidget *widget = child<QWidget>(*screen, name);
            // Positions are mapped into the screen's own coordinates, because each button's own
            // position is relative to its direct parent. The retry allows for a layout that
            // settles after the resize.
            QTRY_VERIFY2(
                screen->rect().contains(QRect(widget->mapTo(screen.get(), QPoint(0, 0)), widget->size())), name);
        }
        // The top of the button must lie more than 20 pixels below the top of the title, which
        // tells a second row from a slight offset within the same one.
        QTRY_VERIFY(child<QWidget>(*screen, "eventsLogoutButton")->mapTo(screen.get(), QPoint(0, 0)).y()
            > child<QWidget>(*screen, "eventsTitle")->mapTo(screen.get(), QPoint(0, 0)).y() + 20);
    }

    // init() has set the state online, so the sign starts hidden. Both changes must take effect
    // within the setter call, as nothing waits for events in between.
    void offlineSign()
    {
        auto screen = makeScreen();
        QVERIFY(!shown(*screen, "eventsOfflineSign"));
        m_state->setIsOnline(false);
        QVERIFY(shown(*screen, "eventsOfflineSign"));
        m_state->setIsOnline(true);
        QVERIFY(!shown(*screen, "eventsOfflineSign"));
    }

    // The texts are switched to German while the system locale is US English from main(). The
    // dates must follow the latter.
    void datesFollowTheSystemLocale()
    {
        m_state->setLanguage("de");
        auto screen = makeScreen();
        waitLoaded(*screen);
        const QList<QJsonObject> events = rows(*screen);
        const QAbstractItemModel *model = list(*screen)->model();
        int checked = 0;
        for (int row = 0; row < events.size(); ++row) {
            const QString start = events.at(row).value("startTime").toString();
            if (start.isEmpty())
                continue;
            const QString date = model->index(row, 0).data(EventListModel::DatesRole).toString();
            // The expected start comes from the same formatting function, called with the US
            // locale spelled out. This test therefore checks which locale the model uses and not
            // the format itself.
            QVERIFY2(date.startsWith(ui::shortCardDate(start, QLocale(QLocale::English, QLocale::UnitedStates),
                                         QTimeZone::systemTimeZone())
                         + " - "),
                qPrintable(date));
            // German short dates contain dots, so a dot would mean that the dates had followed the
            // language of the texts.
            QVERIFY(!date.contains('.'));
            ++checked;
        }
        // Events without a start time are skipped, so this makes sure that the loop has compared
        // at least one date.
        QVERIFY(checked > 0);
    }
};

// Written out instead of using a QTest macro because the locale must be set before QApplication is
// created and the theme applied after it. Pending work is drained while the application object
// still exists, since that object goes away when main() returns.
int main(int argc, char **argv)
{
    // The cards' dates follow the system's locale, set here so that it differs from German.
    qputenv("LC_ALL", "en_US.UTF-8");
    QApplication app(argc, argv);
    lumbra::ui::applyTheme(app);
    lumbra::test::Guarded<TestEventsScreen> test;
    const int status = QTest::qExec(&test, argc, argv);
    lumbra::test::drainPendingWork();
    return status;
}

#include "tst_eventsscreen.moc"
