// "Print all…" on the participants screen of the large event: the choices, a run in progress and
// a run that has ended.

#include "shots.h"

#include "api/eventdata.h"
#include "api/signin.h"
#include "native/detach.h"
#include "records/records.h"
#include "storage/cachedatabase.h"
#include "ui/participants/bulkprintdialog.h"
#include "ui/participants/participantsscreen.h"
#include "ui/widgets/toasts.h"

#include <QCoro/QCoroTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace lumbra;

namespace {

using Arrange = std::function<void(ui::ParticipantsScreen &, ui::BulkPrintDialog &)>;

// Fills the empty frame step by step while the tool's event loop runs: sign in, fetch the events,
// show the participants screen, and once that has loaded, open the dialog and let `arrange` bring
// it into the state to photograph. The frame is held by a QPointer because it may be deleted
// during any of the waits.
QCoro::Task<> openBulkPrint(QPointer<QWidget> frame, shots::ShotEnv *env, Arrange arrange)
{
    storage::AppState &state = env->state;
    const api::ApiContext context { state, env->installation.apiBaseUrl() };
    const QString platformUrl = env->platformUrl;
    const Installation *installation = &env->installation;
    // A cache that cannot be opened is no reason to give up the picture; signing in follows either
    // way.
    try {
        co_await storage::openCache();
    } catch (const std::exception &) {
    }
    // The password is the default of DemoDataOptions, and no one-time code is passed.
    co_await api::signIn(
        context, platformUrl, QStringLiteral("organizer@example.com"), QStringLiteral("demo"), std::nullopt);
    api::EventQuery query;
    // Only this one page is searched for the large event below.
    query.limit = 100;
    const api::EventPage page = co_await api::fetchMyEvents(context, query);
    // The frame is checked after the last wait; from here on nothing suspends, so it stays valid
    // to the end.
    if (!frame || page.data.isEmpty())
        co_return;
    // The largest event, where printing ahead matters.
    QJsonObject event = page.data.first().toObject();
    // Ids are compared as text. If no event on the page has this id, the first one is used.
    for (const QJsonValue &value : page.data)
        if (records::idText(value.toObject().value("id")) == QLatin1String("1001"))
            event = value.toObject();
    // Made before the screen because the screen's context needs it. The screen then lies above it
    // as the younger sibling, which is why raise() follows.
    auto *toasts = new ui::ToastArea(frame);
    auto *screen = new ui::ParticipantsScreen(ui::ScreenContext { state, *installation, toasts }, event, frame);
    frame->layout()->addWidget(screen);
    toasts->raise();
    // The dialog is looked up right after the click, so the button has to create it at once. With
    // `screen` as context, the connection ends together with the screen.
    QObject::connect(screen, &ui::ParticipantsScreen::loaded, screen, [screen, arrange] {
        screen->findChild<QPushButton *>(QStringLiteral("bulkPrintButton"))->click();
        if (auto *dialog = screen->findChild<ui::BulkPrintDialog *>(QStringLiteral("bulkPrintDialog")))
            arrange(*screen, *dialog);
    });
}

shots::Shot shot(const QString &name, Arrange arrange, int settleMs)
{
    return shots::Shot { name,
        [arrange](shots::ShotEnv &env) {
            shots::useQzPort(env.installation);
            shots::startQzStandIn();
            // Read, changed and written back as a whole, so that the other badge settings keep
            // their values.
            badge::BadgeSettings settings = env.state.badgeSettings();
            settings.printer.printerNames = QStringList { QStringLiteral("Brother QL-820NWB") };
            env.state.setBadgeSettings(settings);
            auto *frame = new QWidget;
            auto *layout = new QVBoxLayout(frame);
            layout->setContentsMargins(0, 0, 0, 0);
            // Runs up to the first real wait and then returns, so the frame usually goes to the
            // tool still empty.
            detach(openBulkPrint(frame, &env, arrange));
            return frame;
        },
        settleMs };
}

// Each job waits a little first, so that the picture catches the run midway.
QCoro::Task<QByteArray> slowJob(QList<badge::BadgeRenderRequest> requests)
{
    // If jobs are made one at a time, at most 4500 / 250 = 18 of them fit into the settle time of
    // the progress shot, far fewer than a large event has badges.
    co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    // The list is taken by value because the coroutine sleeps before using it; a reference could
    // be stale by then.
    co_return co_await ui::documentPdfMaker()(std::move(requests));
}

} // namespace

// Only describes the shots. The lambdas run much later, each against the screen and dialog of its
// own picture.
static void bulkPrintShots()
{
    shots::addShot(shot(
        QStringLiteral("participants-print-all"),
        [](ui::ParticipantsScreen &, ui::BulkPrintDialog &dialog) {
            dialog.findChild<QRadioButton *>(QStringLiteral("bulkWhichNotPrinted"))->click();
        },
        2500));
    shots::addShot(shot(
        QStringLiteral("participants-print-all-types"),
        [](ui::ParticipantsScreen &, ui::BulkPrintDialog &dialog) {
            // The check matters because item(0) is null in an empty list.
            auto *types = dialog.findChild<QListWidget *>(QStringLiteral("bulkTicketTypes"));
            if (types->count() > 0)
                types->item(0)->setCheckState(Qt::Checked);
        },
        2500));
    shots::addShot(shot(
        QStringLiteral("participants-print-all-progress"),
        [](ui::ParticipantsScreen &, ui::BulkPrintDialog &dialog) {
            // Set before the start button is clicked, so that the very first job is already slowed
            // down.
            dialog.runner().setPdfMaker(slowJob);
            dialog.findChild<QPushButton *>(QStringLiteral("bulkStart"))->click();
        },
        4500));
    shots::addShot(shot(
        QStringLiteral("participants-print-all-done"),
        [](ui::ParticipantsScreen &screen, ui::BulkPrintDialog &dialog) {
            // The search result: a few badges, printed before the picture is taken.
            dialog.reject();
            // The search text is entered before the button is clicked again, so that the new
            // dialog opens with a search to offer.
            screen.findChild<QLineEdit *>(QStringLiteral("participantsSearch"))->setText(QStringLiteral("launchpad"));
            screen.findChild<QPushButton *>(QStringLiteral("bulkPrintButton"))->click();
            for (auto *next : screen.findChildren<ui::BulkPrintDialog *>(QStringLiteral("bulkPrintDialog")))
                if (next != &dialog) {
                    // The rejected dialog may still be a child of the screen under the same name,
                    // so the new one is recognised by not being the old one.
                    next->findChild<QRadioButton *>(QStringLiteral("bulkWhichSearch"))->click();
                    next->findChild<QPushButton *>(QStringLiteral("bulkStart"))->click();
                }
        },
        6000));
}

// Runs as a static initialiser, so this source file only has to be linked in for its shots to
// appear.
LUMBRA_SHOTS(bulkPrintShots)
