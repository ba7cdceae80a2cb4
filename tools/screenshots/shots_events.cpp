// The events screen in its states, each against a demo platform of its own so that replies can be
// held back, emptied or cut off.

#include "shots.h"

#include "demo-platform/demoplatform.h"
#include "storage/cachedatabase.h"
#include "ui/events/eventsscreen.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace lumbra;

namespace {

// Starts a demo platform for each shot, points the shot's installation and sign-in state at it,
// and builds an events screen that owns it. Replies are delayed or scripted, or the cache is
// filled, before the screen exists, so its first request already meets them; only the load-more
// shot holds replies back later. Clicks and focus changes wait for the screen's loading signal.
// The function at the end registers the builders under their shot names.
const QString MY_EVENTS = QStringLiteral("/events/my-events/");
// 10 * 60 * 1000 is 600,000 ms, far past the longest time given to a shot below (1500 ms), so a
// reply delayed by this much is still outstanding in the picture.
constexpr int FOREVER_MS = 10 * 60 * 1000;

// A demo platform owned by the shot's screen, and a session on it.
demo::DemoPlatform *startPlatform(shots::ShotEnv &env)
{
    demo::DemoPlatformOptions options;
    options.data.largeEventSize = 40;
    auto *platform = new demo::DemoPlatform(options);
    // Comes before origin() is read, since that address goes into both the installation and the
    // auth record.
    platform->listen();
    env.installation = Installation::fromJson(
        QJsonObject { { QStringLiteral("apiBaseUrl"), platform->origin() } }, env.installation.file());
    const QString user = QStringLiteral("organizer@example.com");
    // The tokens are issued by this very platform and the record names its origin, so the screen
    // starts signed in without a login request.
    env.state.setAuth(records::AuthRecord { platform->issueAccessToken(user), platform->issueRefreshToken(user),
        platform->data().appId, platform->origin() });
    env.state.setIsOnline(true);
    return platform;
}

// The platform has no owner until this call. As a child of the screen it keeps answering while the
// screen lives and is deleted with it.
ui::EventsScreen *makeScreen(shots::ShotEnv &env, demo::DemoPlatform *platform)
{
    auto *screen = new ui::EventsScreen(env.context);
    platform->setParent(screen);
    return screen;
}

// Runs `then` once, when the screen's first page (of the current mode) is shown.
void whenLoaded(ui::EventsScreen *screen, std::function<void()> then)
{
    // On the heap because the lambda needs the handle after this function has returned, and the
    // handle is only filled in once connect() is done.
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(screen, &ui::EventsScreen::loadingChanged, screen, [screen, connection, then] {
        // The signal also comes when loading starts; that one is passed over and the connection
        // kept.
        if (screen->isLoading())
            return;
        // Cut before `then` runs, so a `then` that starts another load, as in loadMoreShot, is not
        // called a second time.
        QObject::disconnect(*connection);
        delete connection;
        then();
    });
}

QWidget *loadingShot(shots::ShotEnv &env)
{
    demo::DemoPlatform *platform = startPlatform(env);
    platform->setDelay(MY_EVENTS, FOREVER_MS);
    return makeScreen(env, platform);
}

QWidget *listShot(shots::ShotEnv &env)
{
    return makeScreen(env, startPlatform(env));
}

QWidget *offlineShot(shots::ShotEnv &env)
{
    demo::DemoPlatform *platform = startPlatform(env);
    QList<QJsonObject> events;
    for (const QJsonValue &event : platform->data().events) {
        if (!platform->data().attendeeEvents.contains(demo::demoIdText(event.toObject().value("id"))))
            events.append(event.toObject());
    }
    // Waits until the rows are stored, so the screen finds them when it is made. They are kept
    // under the app id that the auth record carries; mid() takes twelve at most and copes with
    // fewer.
    QCoro::waitFor(storage::saveEvents(platform->data().appId, events.mid(0, 12)));
    // Nothing listens there: the platform is out of reach, its pictures are not.
    env.installation
        = Installation::fromJson(QJsonObject { { QStringLiteral("apiBaseUrl"), QStringLiteral("http://localhost:1") } },
            env.installation.file());
    // Has to follow startPlatform(), which sets the state to online.
    env.state.setIsOnline(false);
    return makeScreen(env, platform);
}

QWidget *emptyShot(shots::ShotEnv &env)
{
    demo::DemoPlatform *platform = startPlatform(env);
    // The body is {"data":[]} and the amount-all header below says 0, so rows and total agree.
    const QByteArray body = QJsonDocument(QJsonObject { { "data", QJsonArray {} } }).toJson(QJsonDocument::Compact);
    platform->script("GET", MY_EVENTS + QLatin1Char('*'), demo::ScriptedReply(200, body, { { "amount-all", "0" } }));
    return makeScreen(env, platform);
}

QWidget *loadMoreShot(shots::ShotEnv &env)
{
    demo::DemoPlatform *platform = startPlatform(env);
    ui::EventsScreen *screen = makeScreen(env, platform);
    // Two loads are waited for: the first page, then the one that the mode button brings. The
    // inner wait is set up before the click so its signal cannot be missed.
    whenLoaded(screen, [screen, platform] {
        whenLoaded(screen, [screen, platform] {
            // Held back only now: both earlier pages arrive as usual and just the load-more
            // request stays busy.
            platform->setDelay(MY_EVENTS, FOREVER_MS);
            auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("eventsScroll"));
            // The scroll range is read after this pause, once the new rows have had time to be
            // laid out.
            QTimer::singleShot(50, screen, [scroll, screen] {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                screen->findChild<QPushButton *>(QStringLiteral("eventsLoadMore"))->click();
            });
        });
        screen->findChild<QPushButton *>(QStringLiteral("eventsModeButton"))->click();
    });
    return screen;
}

// Keyboard use: the second card is the current one, ringed.
QWidget *keyboardShot(shots::ShotEnv &env)
{
    ui::EventsScreen *screen = makeScreen(env, startPlatform(env));
    whenLoaded(screen, [screen] {
        QTimer::singleShot(50, screen, [screen] {
            auto *list = screen->findChild<QListView *>(QStringLiteral("eventsList"));
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(1, 0));
        });
    });
    return screen;
}

QWidget *signOutShot(shots::ShotEnv &env)
{
    demo::DemoPlatform *platform = startPlatform(env);
    env.state.setClearCacheOnLogout(true);
    ui::EventsScreen *screen = makeScreen(env, platform);
    whenLoaded(screen, [screen] {
        QTimer::singleShot(
            50, screen, [screen] { screen->findChild<QPushButton *>(QStringLiteral("eventsLogoutButton"))->click(); });
    });
    return screen;
}

} // namespace

static void eventsShots()
{
    shots::addShot({ QStringLiteral("events-loading"), loadingShot });
    shots::addShot({ QStringLiteral("events-list"), listShot, 1200 });
    shots::addShot({ QStringLiteral("events-offline-cache"), offlineShot, 1200 });
    shots::addShot({ QStringLiteral("events-empty"), emptyShot, 600 });
    shots::addShot({ QStringLiteral("events-load-more-busy"), loadMoreShot, 1500 });
    shots::addShot({ QStringLiteral("events-sign-out"), signOutShot, 1200 });
    shots::addShot({ QStringLiteral("events-keyboard"), keyboardShot, 1200 });
    shots::addShot({ QStringLiteral("events-list-800x600"), listShot, 1200, shots::SMALL_WINDOW });
}

LUMBRA_SHOTS(eventsShots)
