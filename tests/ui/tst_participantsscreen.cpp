// Object names: participantsScreen, participantsBack, participantsTitle, participantsSubtitle,
// participantsOfflineSign, participantsSettingsButton, manualBadgeButton, scanToPrintButton,
// participantsNotice, scanBanner, participantsSearch, participantsSpinner, participantsList,
// participantsScrim, previewPanel, panelPrint, panelTicketOf, badgePreview, closePreview,
// manualBadgeDialog, manualFirstName, manualLastName, manualPosition, manualOrganisation, manualPrint.
#include "demo-platform/demoplatform.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "storage/cachedatabase.h"
#include "support/async.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/manualbadgedialog.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantrowdelegate.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/scanpoller.h"
#include "ui/style/theme.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/remotepictures.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumbra;
using lumbra::ui::ParticipantsScreen;

namespace {

constexpr int POLL_MS = 300;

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

class TestParticipantsScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_keysDir;
    test::QzTestKeys m_keys;
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<demo::DemoPlatform> m_platform;
    std::unique_ptr<test::QzStandIn> m_qz;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<QWidget> m_window;
    ui::ToastArea *m_toasts = nullptr;
    QString m_eventId;

    // The large event of the sample data, kept small here.
    QJsonObject event() const
    {
        for (const QJsonValue &value : m_platform->data().events)
            if (records::idText(value.toObject().value("id")) == m_platform->data().largeEventId)
                return value.toObject();
        return {};
    }

    // Valid, unscanned tickets of the event with the name their badge carries.
    QList<std::pair<QString, QString>> unscannedTickets() const
    {
        QList<std::pair<QString, QString>> out;
        for (const QJsonValue &value : m_platform->data().participants.value(m_eventId)) {
            const QJsonObject participant = value.toObject();
            for (const QJsonObject &ticket : records::participantTickets(participant)) {
                if (records::isRevoked(ticket) || records::isScanned(ticket))
                    continue;
                const QString name = records::ticketName(ticket).trimmed();
                out.append(
                    { records::idText(ticket.value("id")), name.isEmpty() ? records::fullName(participant) : name });
            }
        }
        return out;
    }

    std::unique_ptr<ParticipantsScreen> openScreen()
    {
        auto screen = std::make_unique<ParticipantsScreen>(
            ui::ScreenContext { *m_state, *m_installation, m_toasts }, event(), m_window.get());
        screen->resize(1280, 960);
        screen->scanPoller().setIntervalForTest(POLL_MS);
        screen->show();
        QSignalSpy loaded(screen.get(), &ParticipantsScreen::loaded);
        if (screen->isLoading())
            loaded.wait(10000);
        return screen;
    }

    bool waitForJobs(int count, int ms = 10000) const
    {
        return QTest::qWaitFor([&] { return m_qz->acceptedJobs().size() >= count; }, ms);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keysDir.isValid());
        m_keys = test::makeQzTestKeys(m_keysDir.path());
        m_home = std::make_unique<test::TempHome>();
        demo::DemoPlatformOptions options;
        options.data.largeEventSize = 300;
        m_platform = std::make_unique<demo::DemoPlatform>(options);
        QVERIFY(m_platform->listen());
        m_qz = std::make_unique<test::QzStandIn>();
        QVERIFY(m_qz->listen());
        m_qz->setPrinters(nlohmann::ordered_json::array({ "Door 1" }));

        // The shared QZ Tray connection reads the installation once for the process.
        const QJsonObject installation {
            { "apiBaseUrl", m_platform->origin() },
            { "qzHostNames", QJsonArray { "localhost" } },
            { "qzPorts", QJsonArray { m_qz->port() } },
            { "qzCertificate", m_keys.certificatePath },
            { "qzSigningKey", m_keys.keyPath },
        };
        const QString file = m_home->path() + QStringLiteral("/installation.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(installation).toJson());
        out.close();
        m_home->setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        m_installation = std::make_unique<Installation>(Installation::load());

        test::await(storage::openCache());
        m_state = std::make_unique<storage::AppState>();
        const QString user = m_platform->data().accounts.first().username;
        m_state->setAuth(records::AuthRecord { m_platform->issueAccessToken(user), m_platform->issueRefreshToken(user),
            m_platform->data().appId, m_platform->origin() });
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.printerNames = QStringList { "Door 1" };
        m_state->setBadgeSettings(settings);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 960);
        m_toasts = new ui::ToastArea(m_window.get());
        m_window->show();
        m_eventId = records::idText(event().value("id"));
        QVERIFY(!m_eventId.isEmpty());
    }

    void cleanupTestCase()
    {
        // Pictures still on their way would be left suspended at exit.
        QTRY_VERIFY_WITH_TIMEOUT(!ui::RemotePictures::shared().isFetching(), 20000);
        m_window.reset();
        m_state.reset();
        m_qz.reset();
        m_platform.reset();
    }

    void init()
    {
        m_qz->clearFrames();
        m_platform->clearScripts();
        m_state->setIsOnline(true);
        m_state->setScanToPrint(false);
    }

    // Scans from before the switch are never printed; each later scan is printed exactly once, in
    // reply order, with that person's name, also when polls overlap; scans while the screen was left
    // are not, scans while offline are.
    void scanToPrint()
    {
        const QList<std::pair<QString, QString>> tickets = unscannedTickets();
        QVERIFY(tickets.size() >= 20);
        for (int i = 0; i < 10; ++i)
            QVERIFY(m_platform->scanTicket(tickets.at(i).first));
        const auto screen = openScreen();
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        m_state->setScanToPrint(true);
        QVERIFY(screen->isScanPolling());
        QVERIFY(screen->findChild<ui::Notice *>("scanBanner")->isVisible());
        // Half an interval more, so that the two scans below fall between two polls.
        QTest::qWait(POLL_MS * 4 + POLL_MS / 2);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore);

        // Two scans in one interval: both print. (That a poll hands out its scans in reply order is
        // the scan memory's own test.)
        QVERIFY(m_platform->scanTicket(tickets.at(10).first));
        QTest::qWait(5);
        QVERIFY(m_platform->scanTicket(tickets.at(11).first));
        QVERIFY(waitForJobs(int(jobsBefore) + 2));
        QTest::qWait(POLL_MS * 3);
        QList<test::QzStandIn::Job> jobs = m_qz->acceptedJobs().mid(jobsBefore);
        QCOMPARE(jobs.size(), 2);
        // Both printed once; their renders run side by side, so either may reach QZ Tray first.
        QStringList printed { pdfText(jobs.at(0).data), pdfText(jobs.at(1).data) };
        QVERIFY2(printed.filter(tickets.at(11).second).size() == 1, qPrintable(printed.join(" | ")));
        QVERIFY2(printed.filter(tickets.at(10).second).size() == 1, qPrintable(printed.join(" | ")));
        // Each is announced by a plain notice, without a sign.
        QStringList notices;
        for (QLabel *text : m_toasts->findChildren<QLabel *>("toastText")) {
            if (!text->text().startsWith(QStringLiteral("Printing badge for ")))
                continue;
            notices.append(text->text());
            QVERIFY(!text->parentWidget()->findChild<QLabel *>("toastSign")->isVisibleTo(text->parentWidget()));
        }
        QVERIFY(notices.contains(QStringLiteral("Printing badge for ") + ui::isolated(tickets.at(10).second)));
        QVERIFY(notices.contains(QStringLiteral("Printing badge for ") + ui::isolated(tickets.at(11).second)));

        // Replies held back longer than a poll interval: no poll starts while one is out, and
        // nothing prints twice.
        m_platform->setDelay(QStringLiteral("/events/%1/tickets/admin/").arg(m_eventId), POLL_MS * 3);
        QVERIFY(m_platform->scanTicket(tickets.at(12).first));
        QVERIFY(waitForJobs(int(jobsBefore) + 3));
        QTest::qWait(POLL_MS * 8);
        m_platform->setDelay(QStringLiteral("/events/%1/tickets/admin/").arg(m_eventId), 0);
        jobs = m_qz->acceptedJobs().mid(jobsBefore);
        QCOMPARE(jobs.size(), 3);
        QVERIFY(pdfText(jobs.at(2).data).contains(tickets.at(12).second));

        // Offline: paused, the button disabled and still on; a scan meanwhile prints once it is back.
        m_state->setIsOnline(false);
        QVERIFY(!screen->isScanPolling());
        auto *button = screen->findChild<QPushButton *>("scanToPrintButton");
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("Scan-to-print requires internet"));
        QVERIFY(!screen->findChild<ui::Notice *>("scanBanner")->isVisible());
        QVERIFY(m_platform->scanTicket(tickets.at(13).first));
        QTest::qWait(POLL_MS * 2);
        m_state->setIsOnline(true);
        QVERIFY(screen->isScanPolling());
        QVERIFY(waitForJobs(int(jobsBefore) + 4));
        QVERIFY(pdfText(m_qz->acceptedJobs().last().data).contains(tickets.at(13).second));
        // The screen hidden (settings open): a scan then is covered by the next baseline.
        screen->hide();
        QVERIFY(!screen->isScanPolling());
        QVERIFY(m_platform->scanTicket(tickets.at(14).first));
        QTest::qWait(POLL_MS * 2);
        screen->show();
        QVERIFY(screen->isScanPolling());
        QTest::qWait(POLL_MS * 4);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 4);
        // And a new scan still prints.
        QVERIFY(m_platform->scanTicket(tickets.at(15).first));
        QVERIFY(waitForJobs(int(jobsBefore) + 5));
        QVERIFY(pdfText(m_qz->acceptedJobs().last().data).contains(tickets.at(15).second));
        QVERIFY(m_qz->violations().isEmpty());
    }

    // The list that arrived is shown even when the theme does not come; no offline notice.
    void themeFailingAloneKeepsTheFetchedList()
    {
        {
            const auto first = openScreen(); // fills the cache
            QVERIFY(first->notice().isEmpty());
        }
        m_platform->script("GET", "/platforms/themes/active", demo::ScriptedReply(500, "{}"));
        const auto screen = openScreen();
        QVERIFY(screen->notice().isEmpty());
        QVERIFY(!screen->findChild<ui::Notice *>("participantsNotice")->isVisible());
        QCOMPARE(screen->model().entries().size() > 0, true);
        QVERIFY(screen->findChild<QLabel *>("participantsSubtitle")->text().contains("participants"));
    }

    // With the panel open a press beside it only closes it: no other row is chosen, nothing prints.
    void panelClosesOnAPressOutside()
    {
        const auto screen = openScreen();
        auto *list = screen->findChild<QListView *>("participantsList");
        const QRect first = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center() - QPoint(200, 0));
        QVERIFY(screen->selectedKey().has_value());
        QVERIFY(screen->findChild<QWidget *>("previewPanel")->isVisible());
        const QJsonValue chosen = *screen->selectedKey();

        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        auto *scrim = screen->findChild<QWidget *>("participantsScrim");
        const QRect second = list->visualRect(list->model()->index(1, 0));
        const QPoint printButton = ui::ParticipantRowDelegate::printButtonRect(second).center();
        QTest::mouseClick(scrim, Qt::LeftButton, {}, scrim->mapFromGlobal(list->viewport()->mapToGlobal(printButton)));
        QVERIFY(!screen->selectedKey().has_value());
        QVERIFY(!screen->findChild<QWidget *>("previewPanel")->isVisible());
        QTest::qWait(500);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore);
        Q_UNUSED(chosen);

        // The row's print button prints without choosing the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, printButton);
        QVERIFY(!screen->selectedKey().has_value());
        QVERIFY(waitForJobs(int(jobsBefore) + 1));
    }

    void searchFiltersTheRows()
    {
        const auto screen = openScreen();
        const int all = screen->model().rowCount();
        QString company;
        for (int row = all / 2; row < all && company.isEmpty(); ++row)
            company = records::companyName(screen->model().entryAt(row).participant);
        QVERIFY(!company.isEmpty());
        auto *search = screen->findChild<QLineEdit *>("participantsSearch");
        QTest::keyClicks(search, company.toUpper() + QStringLiteral(" "));
        QVERIFY(screen->model().rowCount() > 0);
        QVERIFY(screen->model().rowCount() < all);
        for (int row = 0; row < screen->model().rowCount(); ++row)
            QVERIFY(ui::matchesSearch(screen->model().entryAt(row), company));
        search->clear();
        QCOMPARE(screen->model().rowCount(), all);
    }

    // A custom badge with only a last name: printed with that name, the fields emptied, closed.
    void manualBadgeWithOnlyALastName()
    {
        const auto screen = openScreen();
        QTest::mouseClick(screen->findChild<QPushButton *>("manualBadgeButton"), Qt::LeftButton);
        auto *dialog = screen->findChild<ui::ManualBadgeDialog *>("manualBadgeDialog");
        QTRY_VERIFY(dialog->isVisible());
        auto *print = dialog->findChild<QPushButton *>("manualPrint");
        QVERIFY(!print->isEnabled());
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualFirstName"), "   ");
        QVERIFY(!print->isEnabled());
        QTest::keyClicks(dialog->findChild<QLineEdit *>("manualLastName"), "Quirinus");
        QVERIFY(print->isEnabled());
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        QTest::mouseClick(print, Qt::LeftButton);
        QVERIFY(waitForJobs(int(jobsBefore) + 1));
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(pdfText(m_qz->acceptedJobs().last().data).contains("Quirinus"));
        QVERIFY(dialog->findChild<QLineEdit *>("manualLastName")->text().isEmpty());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    lumbra::ui::applyTheme(app);
    lumbra::test::Guarded<TestParticipantsScreen> test;
    const int status = QTest::qExec(&test, argc, argv);
    lumbra::test::drainPendingWork();
    return status;
}
#include "tst_participantsscreen.moc"
