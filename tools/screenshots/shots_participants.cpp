// The participants screen: the list, a search, the side panel with its preview (and a preview that
// fails), a search without matches, the keyboard's current row, the custom badge dialog,
// scan-to-print on, offline, unable to reach the platform, offering to resume after a run that ended
// with it on, and asking before a large catch-up; the prints: chips and notices, the print-again
// question, the failed filter and the history; the station's ticket types for scan-to-print, and the
// search field answering a scanner; the list, the panel, scan-to-print on and offline again in a
// small window.

#include "shots.h"

#include "api/eventdata.h"
#include "api/signin.h"
#include "native/detach.h"
#include "native/httpclient.h"
#include "records/records.h"
#include "storage/cachedatabase.h"
#include "storage/printjournal.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/scanpoller.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace lumbra;

namespace {

using Arrange = std::function<void(ui::ParticipantsScreen &, storage::AppState &)>;

// What the shot's event is and what an earlier run left: scan-to-print on; or the large event.
enum class Remembered { Nothing, ScanOn, LargeEvent };

// Signs in to the demo platform, opens the participants screen for one event inside an empty
// frame, and poses it once its list has loaded. shot() returns the frame at once and leaves this
// coroutine running; each shot passes a function that then arranges the screen. Those functions
// work through widgets found by object name, the app state, the print journal and the platform's
// demo addresses. Frame and screen can be deleted during a wait, so they are held in guarded
// pointers and tested before they are used again.
QCoro::Task<> signInAndOpen(QPointer<QWidget> frame, shots::ShotEnv *env, Arrange arrange, Remembered remembered)
{
    storage::AppState &state = env->state;
    const api::ApiContext context { state, env->installation.apiBaseUrl() };
    const QString platformUrl = env->platformUrl;
    const Installation *installation = &env->installation;
    try {
        // A cache that fails to open does not end the shot; the error is swallowed and the sign-in
        // goes ahead.
        co_await storage::openCache();
    } catch (const std::exception &) {
    }
    // Has to finish before the events are fetched, and the app id used for the scan memory below
    // is read from the signed-in state.
    co_await api::signIn(
        context, platformUrl, QStringLiteral("organizer@example.com"), QStringLiteral("demo"), std::nullopt);
    const api::EventQuery query;
    const api::EventPage page = co_await api::fetchMyEvents(context, query);
    // The frame may have gone during the waits above, and first() below needs at least one event.
    // In either case the frame just stays empty.
    if (!frame || page.data.isEmpty())
        co_return;
    QJsonObject event = page.data.first().toObject();
    // The large event has tickets enough for a catch-up in each language.
    if (remembered == Remembered::LargeEvent)
        event = QJsonObject { { QStringLiteral("id"), 1001 },
            { QStringLiteral("name"), QStringLiteral("Meridel Summit") } };
    // As an earlier run that ended with scan-to-print on left it.
    if (remembered == Remembered::ScanOn && state.auth()) {
        // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
        const storage::ScanMemory memory { state.auth()->appId, records::idText(event.value(QLatin1String("id"))), true,
            QStringLiteral("2026-06-15T10:00:00.000Z"), 0 };
        // Awaited before the screen is made, so the memory is already in the journal when the
        // screen starts.
        co_await storage::PrintJournal::shared().writeScanMemory(memory);
    }
    // Writing the memory was one more wait, so the frame is tested again before it is used.
    if (!frame)
        co_return;
    // Left on the frame for the catch-up shot, which reads it back through the screen's parent.
    frame->setProperty("eventId", records::idText(event.value(QLatin1String("id"))));
    // A child of the frame, beside the screen and not inside it; toastsOf() relies on that.
    auto *toasts = new ui::ToastArea(frame);
    auto *screen = new ui::ParticipantsScreen(ui::ScreenContext { state, *installation, toasts }, event, frame);
    frame->layout()->addWidget(screen);
    // The screen was created after the toast area and would cover it; raising puts the toasts back
    // on top.
    toasts->raise();
    // The arrangement waits for the loaded signal because most of them need rows in the list. The
    // screen is the context, so the connection ends with it and the reference stays valid.
    QObject::connect(
        screen, &ui::ParticipantsScreen::loaded, screen, [screen, &state, arrange] { arrange(*screen, state); });
}

// Unless told otherwise a shot settles for 2500 ms, which must cover sign-in, loading and
// arranging, in a window of 1280 by 960.
shots::Shot shot(const QString &name, Arrange arrange, int settleMs = 2500, QSize size = QSize(1280, 960),
    Remembered remembered = Remembered::Nothing)
{
    return shots::Shot { name,
        [arrange, remembered](shots::ShotEnv &env) {
            auto *frame = new QWidget;
            // signInAndOpen() adds the screen through frame->layout(), so the layout must be there
            // before the coroutine starts. Without margins the screen fills the frame to its
            // edges.
            auto *layout = new QVBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            // The env lives for the whole shot, longer than the sign-in takes.
            detach(signInAndOpen(frame, &env, arrange, remembered));
            return frame;
        },
        settleMs, size };
}

// The suffix keeps the names apart: "participants-list" becomes "participants-list-800x600" beside
// the full-size shot.
shots::Shot smallShot(const QString &name, Arrange arrange)
{
    return shot(name + QStringLiteral("-800x600"), std::move(arrange), 2500, shots::SMALL_WINDOW);
}

// Sends a left press and release to the row, at its centre plus the offset. With the default
// offset a row centred at x = 500 is hit at x = 260, away from the middle. The row must be laid
// out and visible, or its rectangle is empty.
void clickRow(ui::ParticipantsScreen &screen, int row, QPoint offset = QPoint(-240, 0))
{
    auto *list = screen.findChild<QListView *>(QStringLiteral("participantsList"));
    // The rectangle is in the viewport's coordinates, which is why the events go to the viewport
    // and not to the list itself.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const QPointF at = rect.center() + offset;
    const QPointF global = list->viewport()->mapToGlobal(at);
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        // The last button argument tells which buttons are down after the event: the left one on
        // the press, none on the release.
        QMouseEvent event(type, at, global, Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

// The first row whose badge is made out to someone else, else the first row.
int personalisedRow(const ui::ParticipantsScreen &screen)
{
    for (int row = 0; row < screen.model().rowCount(); ++row)
        if (screen.model().entryAt(row).personalization)
            return row;
    return 0;
}

// Prints in the journal for the first rows: two sent this morning, one that failed, one whose
// outcome is unknown, and a custom badge. Fixed ids, so every shot shows the same ones.
void seedPrints(ui::ParticipantsScreen &screen, storage::AppState &state)
{
    // 09:31 local time on the current day, so the prints always count as today's.
    const QDateTime morning(QDate::currentDate(), QTime(9, 31));
    // Reads rows 0 to 4 without checking, so the list needs at least five entries.
    for (int row = 0; row < 5; ++row) {
        const ui::BadgeEntry &entry = screen.model().entryAt(row);
        // The draft takes its details from the row and the event; without a sign-in the app id is
        // left empty.
        storage::JournalRecord record = ui::journalDraft(
            entry, screen.event(), state.auth() ? state.auth()->appId : QString(), storage::PrintSource::List);
        record.id = QStringLiteral("shot-%1").arg(row);
        // The prints lie 95 seconds apart: row 0 at 09:31:00, row 1 at 09:32:35, row 4 at
        // 09:37:20.
        record.timeMs = morning.addSecs(row * 95).toMSecsSinceEpoch();
        record.endedMs = record.timeMs + 800;
        // Every record starts as a successful print on one printer. Rows 0 and 1 stay that way,
        // and the branches below change the other three.
        record.tries = { { QStringLiteral("Demo Label Printer 1"), QStringLiteral("qz"), QStringLiteral("sent"), {} } };
        record.printedOn = { QStringLiteral("Demo Label Printer 1") };
        record.outcome = storage::PrintOutcome::Sent;
        if (row == 2) {
            record.source = storage::PrintSource::Scan;
            record.outcome = storage::PrintOutcome::Failed;
            record.printedOn.clear();
            record.tries.first().outcome = QStringLiteral("failed");
            // There are two errors: this one belongs to the single try on the printer, the next
            // one to the print as a whole.
            record.tries.first().error = QStringLiteral("Out of labels");
            record.error = QStringLiteral("Failed to open PDF viewer: No such file or directory");
        } else if (row == 3) {
            record.source = storage::PrintSource::Scan;
            // With an unknown outcome there is no printer, no try and no end time, so what was
            // filled in above is taken out again.
            record.outcome = storage::PrintOutcome::Unknown;
            record.printedOn.clear();
            record.tries.clear();
            record.endedMs = 0;
        } else if (row == 4) {
            const storage::CustomBadge custom { QStringLiteral("Marta"), QStringLiteral("Lindqvist"),
                QStringLiteral("Speaker"), QStringLiteral("Nordlicht Ventures") };
            // The ticket is cleared and the participant replaced, so this record no longer belongs
            // to the person in row 4, whose entry only served as a start.
            record.ticketId.reset();
            record.participantId = QStringLiteral("manual-1");
            record.name = custom.firstName + QLatin1Char(' ') + custom.lastName;
            record.source = storage::PrintSource::Custom;
            record.custom = custom;
        }
        // Not awaited: the function returns while the writes may still be running. Shots that act
        // on the prints therefore wait 300 ms first.
        detach(storage::PrintJournal::shared().write(record));
    }
}

// The search starts at the frame, because the toast area is the screen's sibling and not its
// child.
ui::ToastArea *toastsOf(ui::ParticipantsScreen &screen)
{
    return screen.parentWidget()->findChild<ui::ToastArea *>();
}

// Only Speaker and VIP badges, once the list's ticket types are in the menu (made just after the
// list is shown); then `then`.
void chooseSpeakerAndVip(ui::ParticipantsScreen &screen, std::function<void()> then = {})
{
    // The screen is the timer's context, so the callback never runs with a reference to a deleted
    // screen.
    QTimer::singleShot(600, &screen, [&screen, then] {
        // All the boxes share one object name and are told apart by their ticketType property. A
        // click toggles, so this counts on both boxes being unchecked beforehand.
        for (QCheckBox *box : screen.findChildren<QCheckBox *>(QStringLiteral("scanType")))
            if (box->property("ticketType") == QLatin1String("Speaker")
                || box->property("ticketType") == QLatin1String("VIP"))
                box->click();
        // The default is an empty function, and calling that would throw.
        if (then)
            then();
    });
}

// What a scanner types, then its Enter.
void enterInSearch(ui::ParticipantsScreen &screen, const QString &text)
{
    // Setting the text does not press Enter, so the screen's handler for it is called directly
    // afterwards.
    screen.findChild<QLineEdit *>(QStringLiteral("participantsSearch"))->setText(text);
    screen.searchEntered();
}

// The address is taken by value, so the coroutine has its own copy while the request is under way.
// The reply is not looked at.
QCoro::Task<> postToDemo(QString url)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    co_await HttpClient::shared().send(std::move(request));
}

// The platform down for two seconds from the switch on: the first polls fail.
QCoro::Task<> switchOnDuringOutage(QString platformUrl, storage::AppState *state)
{
    // Awaited before the switch goes on, so no poll can get through ahead of the outage.
    co_await postToDemo(platformUrl + QStringLiteral("/demo/outage?seconds=2"));
    state->setScanToPrint(true);
}

// Scans while offline for eleven minutes by the station's clock, then back.
QCoro::Task<> scanWhileOffline(
    QString platformUrl, QString eventId, storage::AppState *state, QPointer<ui::ParticipantsScreen> screen)
{
    state->setScanToPrint(true);
    // A second online with scan-to-print on, so that polling is under way before the connection is
    // taken away.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
    if (!screen)
        co_return;
    // Only the app's own state says offline. The platform stays up, so the scans posted below
    // still reach it.
    state->setIsOnline(false);
    // 11 * 60 * 1000 is 660,000 ms added to the real time at each call, so the poller's clock
    // jumps ahead by eleven minutes and then runs on normally.
    screen->scanPoller().setClockForTest([] { return QDateTime::currentMSecsSinceEpoch() + 11 * 60 * 1000; });
    // Posted one after another, each awaited, so all 37 scans are on the platform before the app
    // comes back online.
    for (int i = 0; i < 37; ++i)
        co_await postToDemo(platformUrl + QStringLiteral("/demo/scan?event=") + eventId);
    state->setIsOnline(true);
}

} // namespace

static void participantsShots()
{
    shots::addShot(shot(QStringLiteral("participants-list"), [](ui::ParticipantsScreen &, storage::AppState &) {}));
    shots::addShot(shot(QStringLiteral("participants-search"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
        screen.findChild<QLineEdit *>(QStringLiteral("participantsSearch"))->setText(QStringLiteral("launchpad"));
    }));
    shots::addShot(
        shot(QStringLiteral("participants-no-matches"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
            screen.findChild<QLineEdit *>(QStringLiteral("participantsSearch"))->setText(QStringLiteral("xyz"));
        }));
    shots::addShot(
        shot(QStringLiteral("participants-keyboard"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
            auto *list = screen.findChild<QListView *>(QStringLiteral("participantsList"));
            list->setFocus(Qt::TabFocusReason);
            list->setCurrentIndex(list->model()->index(2, 0));
        }));
    shots::addShot(shot(QStringLiteral("participants-panel"),
        [](ui::ParticipantsScreen &screen, storage::AppState &) { clickRow(screen, personalisedRow(screen)); }));
    shots::addShot(shot(
        QStringLiteral("participants-preview-failed"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            // A copy is changed and then stored. The zero width must be in the state before the
            // click, because the click opens the panel whose preview is to fail.
            badge::BadgeSettings settings = state.badgeSettings();
            settings.printer.labelWidth = 0;
            state.setBadgeSettings(settings);
            clickRow(screen, 0);
        }));
    shots::addShot(
        shot(QStringLiteral("participants-manual-badge"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
            screen.findChild<QPushButton *>(QStringLiteral("manualBadgeButton"))->click();
        }));
    shots::addShot(shot(QStringLiteral("participants-scan-on"),
        [](ui::ParticipantsScreen &, storage::AppState &state) { state.setScanToPrint(true); }));
    shots::addShot(
        shot(QStringLiteral("participants-scan-types-menu"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
            // The menu is opened from the callback, after both types are ticked, so it shows them
            // already chosen.
            chooseSpeakerAndVip(
                screen, [&screen] { screen.findChild<QPushButton *>(QStringLiteral("scanTypesButton"))->click(); });
        }));
    shots::addShot(shot(
        QStringLiteral("participants-scan-types-banner"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            state.setScanToPrint(true);
            chooseSpeakerAndVip(screen);
        }));
    shots::addShot(shot(QStringLiteral("participants-scanner-unknown"),
        [](ui::ParticipantsScreen &screen, storage::AppState &) { enterInSearch(screen, QStringLiteral("XYZ-404")); }));
    shots::addShot(shot(QStringLiteral("participants-scanner-matches"),
        [](ui::ParticipantsScreen &screen, storage::AppState &) { enterInSearch(screen, QStringLiteral("anna")); }));
    // Written out as a Shot because the platform's address is known only once the env exists, and
    // an arrangement is not given the env. The inner shot is used just for its build function; the
    // settle time that counts is the outer 2500.
    shots::addShot(shots::Shot { QStringLiteral("participants-scan-failing"),
        [](shots::ShotEnv &env) {
            return shot(QStringLiteral("participants-scan-failing"),
                [url = env.platformUrl](
                    ui::ParticipantsScreen &, storage::AppState &state) { detach(switchOnDuringOutage(url, &state)); })
                .build(env);
        },
        2500 });
    // Nothing to arrange here: the offer to resume comes from the scan memory written before the
    // screen was made.
    shots::addShot(shot(
        QStringLiteral("participants-scan-resume"), [](ui::ParticipantsScreen &, storage::AppState &) {}, 2500,
        QSize(1280, 960), Remembered::ScanOn));
    // Wrapped for the same reason as the failing-scan shot. It gets 9000 ms because a one-second
    // wait and 37 requests in a row come before the catch-up.
    shots::addShot(shots::Shot { QStringLiteral("participants-scan-catch-up"),
        [](shots::ShotEnv &env) {
            return shot(
                QStringLiteral("participants-scan-catch-up"),
                [url = env.platformUrl](ui::ParticipantsScreen &screen, storage::AppState &state) {
                    // The event id comes from the property that signInAndOpen() set on the frame,
                    // since the scans must go to the event on screen.
                    detach(
                        scanWhileOffline(url, screen.parentWidget()->property("eventId").toString(), &state, &screen));
                },
                9000, QSize(1280, 960), Remembered::LargeEvent)
                .build(env);
        },
        9000 });
    shots::addShot(shot(QStringLiteral("participants-offline"), [](ui::ParticipantsScreen &, storage::AppState &state) {
        state.setScanToPrint(true);
        state.setIsOnline(false);
    }));
    shots::addShot(
        shot(QStringLiteral("participants-printed"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            seedPrints(screen, state);
            const ui::Translator tr(state);
            // Rows 0 and 2 are the ones seedPrints() records as sent and as failed, so the two
            // notices agree with the chips in the list.
            const QString name = screen.model().entryAt(0).displayName;
            toastsOf(screen)->show(ui::ToastKind::Success,
                tr(QStringLiteral("prints.printedNotice"),
                    { { QStringLiteral("name"), name },
                        { QStringLiteral("printer"), QStringLiteral("Demo Label Printer 1") } }),
                0);
            const QString failed = screen.model().entryAt(2).displayName;
            toastsOf(screen)->show(ui::ToastKind::Error,
                tr(QStringLiteral("prints.failedNotice"),
                    { { QStringLiteral("name"), failed },
                        { QStringLiteral("message"),
                            QStringLiteral("Failed to open PDF viewer: No such file or directory") } }),
                0, ui::ToastAction { tr(QStringLiteral("common.retry")), [] {} });
        }));
    shots::addShot(
        shot(QStringLiteral("participants-print-again"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            seedPrints(screen, state);
            // Gives the journal writes time to finish, so the list knows that row 0 has been
            // printed before its print button is pressed.
            QTimer::singleShot(300, &screen, [&screen] {
                auto *list = screen.findChild<QListView *>(QStringLiteral("participantsList"));
                // clickRow() adds the offset to the row's centre, so passing the button's centre
                // minus the row's centre lands on the button. With the row centred at x = 500 and
                // the button at x = 900 the offset is 400, and 500 + 400 is 900.
                clickRow(screen, 0,
                    ui::ParticipantRowDelegate::printButtonRect(list->visualRect(list->model()->index(0, 0))).center()
                        - list->visualRect(list->model()->index(0, 0)).center());
            });
        }));
    shots::addShot(shot(
        QStringLiteral("participants-filter-failed"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            seedPrints(screen, state);
            // The filter is chosen by position, so index 3 has to remain the failed entry if the
            // choices are reordered.
            QTimer::singleShot(300, &screen,
                [&screen] { screen.findChild<QComboBox *>(QStringLiteral("printFilter"))->setCurrentIndex(3); });
        }));
    shots::addShot(
        shot(QStringLiteral("participants-history"), [](ui::ParticipantsScreen &screen, storage::AppState &state) {
            seedPrints(screen, state);
            QTimer::singleShot(
                300, &screen, [&screen] { screen.findChild<QPushButton *>(QStringLiteral("historyButton"))->click(); });
        }));
    shots::addShot(
        smallShot(QStringLiteral("participants-list"), [](ui::ParticipantsScreen &, storage::AppState &) {}));
    shots::addShot(
        smallShot(QStringLiteral("participants-panel"), [](ui::ParticipantsScreen &screen, storage::AppState &) {
            // The click is 100 pixels left of the centre in place of the usual 240, as the rows
            // are narrower in the small window.
            clickRow(screen, personalisedRow(screen), QPoint(-100, 0));
        }));
    shots::addShot(smallShot(QStringLiteral("participants-scan-on"),
        [](ui::ParticipantsScreen &, storage::AppState &state) { state.setScanToPrint(true); }));
    shots::addShot(
        smallShot(QStringLiteral("participants-offline"), [](ui::ParticipantsScreen &, storage::AppState &state) {
            state.setScanToPrint(true);
            state.setIsOnline(false);
        }));
}

LUMBRA_SHOTS(participantsShots)
