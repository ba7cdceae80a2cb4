// The real events and participants screens against a platform that misbehaves for a while: one that
// stops answering, one that is down (its port closed) and one that answers late but within the
// bounds. No request waits for good and none is taken for failed while it is merely slow, so the lists
// load or fall back to the cache as they should, and scan-to-print prints every scan once. For the
// stall the bounds and the poll interval are shortened so that it takes seconds.
#include "api/requestbounds.h"
#include "demo-platform/demoplatform.h"
#include "native/httpclient.h"
#include "records/records.h"
#include "rootharness.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/events/eventsscreen.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/scanpoller.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumbra;

namespace {

constexpr int POLL_MS = 100;
constexpr int POLL_BOUND_MS = 400;
constexpr int DATA_BOUND_MS = 800;
constexpr int STALL_MS = 3000;
constexpr int REFUSAL_MS = 3000;
constexpr int LATE_MS = 2000;
const QString CACHED = QStringLiteral("Offline - showing cached data");

QString pdfText(const QString &base64)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { QStringLiteral("-"), QStringLiteral("-") });
    pdftotext.write(QByteArray::fromBase64(base64.toLatin1()));
    pdftotext.closeWriteChannel();
    pdftotext.waitForFinished(10000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

} // namespace

class TestPlatformStall : public QObject {
    Q_OBJECT

    QTemporaryDir m_keysDir;
    test::QzTestKeys m_keys;
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<demo::DemoPlatform> m_platform;
    std::unique_ptr<test::QzStandIn> m_qz;
    std::unique_ptr<storage::AppState> m_state;
    std::optional<Installation> m_installation;
    std::unique_ptr<QWidget> m_window;
    ui::ToastArea *m_toasts = nullptr;
    QString m_eventId;

    QJsonObject event() const
    {
        for (const QJsonValue &value : m_platform->data().events)
            if (records::idText(value.toObject().value("id")) == m_platform->data().largeEventId)
                return value.toObject();
        return {};
    }

    // Valid, unscanned tickets of the event whose badge carries the buyer's own name, one per name.
    QList<std::pair<QString, QString>> unscannedTickets() const
    {
        QList<std::pair<QString, QString>> out;
        QSet<QString> names;
        for (const QJsonValue &value : m_platform->data().participants.value(m_eventId)) {
            const QJsonObject participant = value.toObject();
            for (const QJsonObject &ticket : records::participantTickets(participant)) {
                if (records::isRevoked(ticket) || records::isScanned(ticket)
                    || !records::ticketName(ticket).trimmed().isEmpty())
                    continue;
                if (names.contains(records::fullName(participant)))
                    continue;
                names.insert(records::fullName(participant));
                out.append({ records::idText(ticket.value("id")), records::fullName(participant) });
            }
        }
        return out;
    }

    ui::ScreenContext screenContext() { return { *m_state, *m_installation, m_toasts }; }

    // A list whose scan-to-print polls at `pollMs` (the extra lists of the stall do not poll).
    std::unique_ptr<ui::ParticipantsScreen> openParticipants(int pollMs = POLL_MS)
    {
        auto screen = std::make_unique<ui::ParticipantsScreen>(screenContext(), event(), m_window.get());
        screen->scanPoller().setIntervalForTest(pollMs);
        screen->show();
        return screen;
    }

    void useShortBounds()
    {
        api::RequestBounds bounds;
        bounds.dataIdleMs = DATA_BOUND_MS;
        bounds.scanPollMs = POLL_BOUND_MS;
        bounds.signInMs = DATA_BOUND_MS;
        bounds.renewalMs = DATA_BOUND_MS;
        api::setRequestBounds(bounds);
    }

    qsizetype pollsLogged() const
    {
        return m_platform->requestsTo(QStringLiteral("/events/%1/tickets/admin/").arg(m_eventId)).size();
    }

    // Switches scan-to-print on and waits until the screen's baseline and a first poll have been
    // answered: a scan from then on is new.
    void startScanning(const ui::ParticipantsScreen &screen, int timeoutMs)
    {
        m_state->setScanToPrint(true);
        QVERIFY(screen.isScanPolling());
        const qsizetype switchedOn = pollsLogged();
        QTRY_VERIFY_WITH_TIMEOUT(pollsLogged() >= switchedOn + 2, timeoutMs);
    }

    // The events and participants lists load from the platform, without a notice.
    void expectListsLoad(int timeoutMs)
    {
        const auto events = std::make_unique<ui::EventsScreen>(screenContext(), m_window.get());
        events->show();
        const auto list = openParticipants(3600 * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!events->isLoading() && !list->isLoading(), timeoutMs);
        QCOMPARE(events->notice(), QString());
        QVERIFY(events->eventCount() > 0);
        QCOMPARE(list->notice(), QString());
        QVERIFY(!list->model().entries().isEmpty());
    }

    // The badges of these tickets came out, once each and no others, and no further one comes with
    // the next two polls.
    void expectPrintedOnce(const QList<std::pair<QString, QString>> &tickets, int timeoutMs)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_qz->acceptedJobs().size(), tickets.size(), timeoutMs);
        const qsizetype polls = pollsLogged();
        QTRY_VERIFY_WITH_TIMEOUT(pollsLogged() >= polls + 2, timeoutMs);
        QCOMPARE(m_qz->acceptedJobs().size(), tickets.size());
        for (const auto &[ticket, name] : tickets)
            QVERIFY2(printsOf(name) == 1, qPrintable(name));
    }

    // How many of the accepted jobs carry this name.
    int printsOf(const QString &name) const
    {
        int count = 0;
        for (const test::QzStandIn::Job &job : m_qz->acceptedJobs())
            count += pdfText(job.data).contains(name) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keysDir.isValid());
        m_keys = test::makeQzTestKeys(m_keysDir.path());
        m_home = std::make_unique<test::TempHome>();
        demo::DemoPlatformOptions options;
        options.data.largeEventSize = 60;
        m_platform = std::make_unique<demo::DemoPlatform>(options);
        QVERIFY(m_platform->listen());
        m_qz = std::make_unique<test::QzStandIn>();
        QVERIFY(m_qz->listen());
        m_qz->setPrinters(nlohmann::ordered_json::array({ "Door 1" }));
        m_installation = writeTestInstallation(*m_home, m_platform->origin(), m_qz->port(), &m_keys);

        test::await(storage::openCache());
        m_state = std::make_unique<storage::AppState>();
        const QString user = m_platform->data().accounts.first().username;
        m_state->setAuth(records::AuthRecord { m_platform->issueAccessToken(user), m_platform->issueRefreshToken(user),
            m_platform->data().appId, m_platform->origin() });
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.printerNames = QStringList { "Door 1" };
        m_state->setBadgeSettings(settings);
        m_state->setIsOnline(true);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 960);
        m_toasts = new ui::ToastArea(m_window.get());
        m_window->show();
        m_eventId = records::idText(event().value("id"));
        QVERIFY(!m_eventId.isEmpty());
    }

    void init()
    {
        useShortBounds();
        m_qz->clearAcceptedJobs();
    }

    void cleanup()
    {
        m_state->setScanToPrint(false);
        m_platform->setLatency(0);
        m_platform->stallFor(0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_platform->isRefusing(), 10000);
    }

    void cleanupTestCase()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        // A late poll of the last screen may still be on its way.
        QTRY_VERIFY_WITH_TIMEOUT(HttpClient::requestsInFlight() == 0, 20000);
        m_window.reset();
        m_state.reset();
        m_qz.reset();
        m_platform.reset();
    }

    // While the platform hangs, polls go out one at a time and each gives up at its bound; the
    // lists opened meanwhile fall back to the cache. Once it answers again the scans print, each
    // once, and lists load from the platform, though far more than six requests hung meanwhile.
    void stallThenRecovery()
    {
        const QList<std::pair<QString, QString>> tickets = unscannedTickets();
        QVERIFY(tickets.size() >= 4);
        const auto screen = openParticipants();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        QVERIFY(screen->notice().isEmpty());
        m_state->setScanToPrint(true);
        QVERIFY(screen->isScanPolling());
        // The baseline and a first poll answered: a scan now is new.
        const qsizetype switchedOn = pollsLogged();
        QTRY_VERIFY_WITH_TIMEOUT(pollsLogged() >= switchedOn + 2, 10000);
        QVERIFY(m_platform->scanTicket(tickets.at(0).first));
        QTRY_COMPARE_WITH_TIMEOUT(m_qz->acceptedJobs().size(), 1, 10000);

        const qsizetype pollsBefore = pollsLogged();
        m_platform->stallFor(STALL_MS);
        QElapsedTimer stall;
        stall.start();
        // Lists opened during the stall: each holds its requests until the bound, then shows the
        // cached copy. Together with the polls that is far more than six connections' worth.
        std::vector<std::unique_ptr<ui::ParticipantsScreen>> stalledLists;
        for (int i = 0; i < 4; ++i)
            stalledLists.push_back(openParticipants(3600 * 1000));
        auto stalledEvents = std::make_unique<ui::EventsScreen>(screenContext(), m_window.get());
        stalledEvents->show();
        // A scan while the platform hangs is new to the next poll that is answered.
        QVERIFY(m_platform->scanTicket(tickets.at(1).first));
        for (const auto &list : stalledLists)
            QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), STALL_MS * 2);
        QCOMPARE(stalledLists.front()->notice(), QStringLiteral("Offline - showing cached data"));
        QVERIFY(!stalledLists.front()->model().entries().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!stalledEvents->isLoading(), STALL_MS * 2);
        QCOMPARE(stalledEvents->notice(), QStringLiteral("Offline - showing cached data"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_platform->isStalled(), STALL_MS * 2);
        // Every poll of the stall lasted its whole bound, one after the other: without that rule a
        // poll would have started at each of the ticks. (Each extra list sent its baseline.)
        const qsizetype stalledPolls = pollsLogged() - pollsBefore - qsizetype(stalledLists.size());
        QVERIFY2(stalledPolls <= stall.elapsed() / POLL_BOUND_MS + 1, qPrintable(QString::number(stalledPolls)));
        QVERIFY(stalledPolls >= 2);
        stalledLists.clear();
        stalledEvents.reset();

        // Back: scans after the recovery print, and the one made during the stall, once each.
        QVERIFY(m_platform->scanTicket(tickets.at(2).first));
        QVERIFY(m_platform->scanTicket(tickets.at(3).first));
        QTRY_COMPARE_WITH_TIMEOUT(m_qz->acceptedJobs().size(), 4, 10000);
        QTest::qWait(POLL_MS * 6);
        QCOMPARE(m_qz->acceptedJobs().size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(printsOf(tickets.at(i).second), 1);

        // And the lists load from the platform again.
        const auto events = std::make_unique<ui::EventsScreen>(screenContext(), m_window.get());
        events->show();
        QTRY_VERIFY_WITH_TIMEOUT(!events->isLoading(), 10000);
        QVERIFY(events->notice().isEmpty());
        QVERIFY(events->eventCount() > 0);
        const auto again = openParticipants();
        QTRY_VERIFY_WITH_TIMEOUT(!again->isLoading(), 10000);
        QVERIFY(again->notice().isEmpty());
        QVERIFY(!again->model().entries().isEmpty());
        m_state->setScanToPrint(false);
        QVERIFY(m_qz->violations().isEmpty());
    }

    // While the platform is down each request fails at once, as a refused connection does, not at
    // its bound (the bounds in force are the long ones): the lists opened meanwhile show the cached
    // copy before the platform is back. Once it is, the scan made meanwhile prints, and so do those
    // made after, once each; the lists load from the platform again.
    void refusalThenRecovery()
    {
        api::setRequestBounds({});
        expectListsLoad(10000);
        if (QTest::currentTestFailed())
            return;
        const QList<std::pair<QString, QString>> tickets = unscannedTickets().mid(0, 4);
        QCOMPARE(tickets.size(), 4);
        const auto screen = openParticipants();
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        startScanning(*screen, 10000);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_platform->scanTicket(tickets.at(0).first));
        QTRY_COMPARE_WITH_TIMEOUT(m_qz->acceptedJobs().size(), 1, 10000);

        m_platform->refuseFor(REFUSAL_MS);
        const auto list = openParticipants(3600 * 1000);
        const auto events = std::make_unique<ui::EventsScreen>(screenContext(), m_window.get());
        events->show();
        QVERIFY(m_platform->scanTicket(tickets.at(1).first));
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && !events->isLoading(), REFUSAL_MS);
        QVERIFY(m_platform->isRefusing());
        QCOMPARE(list->notice(), CACHED);
        QVERIFY(!list->model().entries().isEmpty());
        QCOMPARE(events->notice(), CACHED);
        QVERIFY(events->eventCount() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_platform->isRefusing(), REFUSAL_MS * 2);

        QVERIFY(m_platform->scanTicket(tickets.at(2).first));
        QVERIFY(m_platform->scanTicket(tickets.at(3).first));
        expectPrintedOnce(tickets, 10000);
        if (QTest::currentTestFailed())
            return;
        expectListsLoad(10000);
        QVERIFY(m_qz->violations().isEmpty());
    }

    // A platform that answers every request late, though well within the bounds in force: nothing
    // is taken for failed, so the lists wait for it and load without a notice; the polls go out one
    // at a time, each once the last was answered, and every scan prints once.
    void lateAnswers()
    {
        api::setRequestBounds({});
        const QList<std::pair<QString, QString>> tickets = unscannedTickets().mid(0, 3);
        QCOMPARE(tickets.size(), 3);
        m_platform->setLatency(LATE_MS);
        QElapsedTimer late;
        late.start();
        const auto events = std::make_unique<ui::EventsScreen>(screenContext(), m_window.get());
        events->show();
        const auto screen = openParticipants();
        QTRY_VERIFY_WITH_TIMEOUT(!events->isLoading() && !screen->isLoading(), LATE_MS * 5);
        // (Coarse timers may fire up to 5 % early.)
        QVERIFY2(late.elapsed() >= LATE_MS * 9 / 10, qPrintable(QString::number(late.elapsed())));
        QCOMPARE(events->notice(), QString());
        QVERIFY(events->eventCount() > 0);
        QCOMPARE(screen->notice(), QString());
        QVERIFY(!screen->model().entries().isEmpty());
        const qsizetype pollsBefore = pollsLogged();
        QElapsedTimer polling;
        polling.start();
        startScanning(*screen, LATE_MS * 5);
        if (QTest::currentTestFailed())
            return;
        for (const auto &[ticket, name] : tickets)
            QVERIFY(m_platform->scanTicket(ticket));
        expectPrintedOnce(tickets, LATE_MS * 5);
        if (QTest::currentTestFailed())
            return;
        // At a tick every 100 ms, overlapping polls would have been many more.
        const qsizetype polls = pollsLogged() - pollsBefore;
        QVERIFY2(polls <= polling.elapsed() / (LATE_MS * 9 / 10) + 1, qPrintable(QString::number(polls)));
        QVERIFY(m_qz->violations().isEmpty());
    }
};

QTEST_MAIN(TestPlatformStall)
#include "tst_platformstall.moc"
