#include "participantsfixture.h"

#include "records/records.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/files.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace lumbra::test {

std::unique_ptr<Installation> writeStationInstallation(
    TempHome &home, const QString &origin, quint16 qzPort, const QzTestKeys &keys)
{
    const QJsonObject installation {
        { "apiBaseUrl", origin },
        { "qzHostNames", QJsonArray { "localhost" } },
        { "qzPorts", QJsonArray { qzPort } },
        { "qzCertificate", keys.certificatePath },
        { "qzSigningKey", keys.keyPath },
    };
    const QString file = home.path() + QStringLiteral("/installation.json");
    writeFile(file, QJsonDocument(installation).toJson());
    // Has to come before load(), so that the variable already names the new file when the
    // installation is read.
    home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
    return std::make_unique<Installation>(Installation::load());
}

records::AuthRecord demoSignIn(demo::DemoPlatform &platform)
{
    const QString user = platform.data().accounts.first().username;
    return records::AuthRecord { platform.issueAccessToken(user), platform.issueRefreshToken(user),
        platform.data().appId, platform.origin() };
}

std::unique_ptr<storage::AppState> stationState(const records::AuthRecord &auth)
{
    // Awaited and not merely started, since the state made next works on the open cache.
    test::await(storage::openCache());
    auto state = std::make_unique<storage::AppState>();
    state->setAuth(auth);
    badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
    settings.printer.printerNames = QStringList { "Door 1" };
    state->setBadgeSettings(settings);
    state->setIsOnline(true);
    return state;
}

QJsonObject eventWithId(const QJsonArray &events, const QString &id)
{
    for (const QJsonValue &value : events)
        if (records::idText(value.toObject().value("id")) == id)
            return value.toObject();
    return {};
}

std::unique_ptr<ui::ParticipantsScreen> makeParticipantsScreen(
    const ui::ScreenContext &context, const QJsonObject &event, QWidget *parent, QSize size)
{
    auto screen = std::make_unique<ui::ParticipantsScreen>(context, event, parent);
    screen->resize(size);
    return screen;
}

bool waitForList(ui::ParticipantsScreen &screen, int ms)
{
    QSignalSpy loaded(&screen, &ui::ParticipantsScreen::loaded);
    // A list that is already there is answered at once: wait() counts only signals emitted after
    // it is called and would run into the timeout.
    return !screen.isLoading() || loaded.wait(ms);
}

bool ParticipantsFixture::startStation(int largeEventSize)
{
    start(largeEventSize);
    // QVERIFY leaves only the function it stands in and needs that to return void, so the checks
    // sit in start() and their result is asked for here.
    return !QTest::currentTestFailed();
}

// A failed check leaves the members after it null, so the test must not go on when startStation()
// returns false.
void ParticipantsFixture::start(int largeEventSize)
{
    QVERIFY(m_keysDir.isValid());
    m_keys = makeQzTestKeys(m_keysDir.path());
    m_home = std::make_unique<TempHome>();
    demo::DemoPlatformOptions options;
    options.data.largeEventSize = largeEventSize;
    m_platform = std::make_unique<demo::DemoPlatform>(options);
    QVERIFY(m_platform->listen());
    m_qz = std::make_unique<QzStandIn>();
    QVERIFY(m_qz->listen());
    // The same name that stationState() selects for the badges.
    m_qz->setPrinters(nlohmann::ordered_json::array({ "Door 1" }));
    m_installation = writeStationInstallation(*m_home, m_platform->origin(), m_qz->port(), m_keys);
    m_state = stationState(demoSignIn(*m_platform));
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 960);
    m_toasts = new ui::ToastArea(m_window.get());
    m_window->show();
}

void ParticipantsFixture::stopStation()
{
    // The window goes before the state its contents use, and the servers go after the station that
    // talks to them.
    m_window.reset();
    m_state.reset();
    m_qz.reset();
    m_platform.reset();
}

QJsonObject ParticipantsFixture::demoEvent(const QString &id) const
{
    return eventWithId(m_platform->data().events, id.isEmpty() ? eventId() : id);
}

std::unique_ptr<ui::ParticipantsScreen> ParticipantsFixture::makeScreen(const QJsonObject &event, QSize size) const
{
    return makeParticipantsScreen(
        ui::ScreenContext { *m_state, *m_installation, m_toasts }, event, m_window.get(), size);
}

QList<storage::JournalRecord> ParticipantsFixture::journal(const QString &id) const
{
    return await(storage::PrintJournal::shared().eventRecords(m_platform->data().appId, id.isEmpty() ? eventId() : id));
}

bool ParticipantsFixture::journalSettles(int count) const
{
    // Reads the journal anew on each try. The count must match exactly, so a surplus record also
    // ends in the timeout.
    return QTest::qWaitFor(
        [&] {
            const QList<storage::JournalRecord> records = journal();
            return records.size() == count
                && std::none_of(records.begin(), records.end(),
                    [](const storage::JournalRecord &r) { return r.outcome == storage::PrintOutcome::Pending; });
        },
        10000);
}

} // namespace lumbra::test
