// Scan-to-print against the demo platform and the QZ Tray stand-in, in the three ordinary
// situations that used to lose badges: a rush of scans between two polls, a network blink and a
// restart of the program; and a baseline that is late or fails, whatever the station's clock says.
// Object names: scanBanner, scanFailingBanner, scanResumeNotice, scanResumeButton, catchUpDialog,
// catchUpText, catchUpPrint, catchUpSkip.
#include "api/eventdata.h"
#include "demo-platform/demoplatform.h"
#include "participantsfixture.h"
#include "printing/consolelog.h"
#include "records/records.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printmarks.h"
#include "ui/participants/scanpoller.h"
#include "ui/widgets/notice.h"
#include "ui/widgets/toasts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumbra;
using lumbra::ui::ParticipantsScreen;

namespace {

constexpr int POLL_MS = 100;

} // namespace

class TestScanLosses : public QObject, test::ParticipantsFixture {
    Q_OBJECT

    QStringList m_unscanned;
    qint64 m_clockShiftMs = 0;

    QString ticketsPath() const { return QStringLiteral("/events/%1/tickets/admin/").arg(eventId()); }

    // Scans `count` tickets never scanned before; their ids.
    QStringList scan(int count)
    {
        QStringList ids;
        while (ids.size() < count && !m_unscanned.isEmpty()) {
            const QString id = m_unscanned.takeFirst();
            if (m_platform->scanTicket(id))
                ids.append(id);
        }
        return ids;
    }

    std::unique_ptr<ParticipantsScreen> openScreen()
    {
        auto screen = makeScreen(demoEvent());
        screen->scanPoller().setIntervalForTest(POLL_MS);
        screen->scanPoller().setClockForTest([this] { return QDateTime::currentMSecsSinceEpoch() + m_clockShiftMs; });
        screen->show();
        test::waitForList(*screen);
        // The scan index follows the list by a moment.
        QTest::qWait(50);
        return screen;
    }

    // The ticket ids that scan-to-print handed out for printing, in order.
    static std::shared_ptr<QStringList> handedOut(ParticipantsScreen &screen)
    {
        auto out = std::make_shared<QStringList>();
        QObject::connect(&screen.scanPoller(), &ui::ScanPoller::scanned, &screen, [out](const ui::BadgeEntry &entry) {
            out->append(entry.ticket ? records::idText(entry.ticket->value("id")) : QString());
        });
        return out;
    }

    bool waitForJobs(qsizetype count, int ms = 20000) const
    {
        return QTest::qWaitFor([&] { return m_qz->acceptedJobs().size() >= count; }, ms);
    }

    // A poll sent just before the network went away may still come back; scans after it are the catch-up's.
    static void settleOffline() { QTest::qWait(POLL_MS * 3); }

    static bool noneTwice(const QStringList &ids)
    {
        return QSet<QString>(ids.cbegin(), ids.cend()).size() == ids.size();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startStation(1100));
        for (const QJsonValue &value : m_platform->data().participants.value(eventId()))
            for (const QJsonObject &ticket : records::participantTickets(value.toObject()))
                if (!records::isRevoked(ticket) && !records::isScanned(ticket))
                    m_unscanned.append(records::idText(ticket.value("id")));
        QVERIFY(m_unscanned.size() >= 850);
    }

    void cleanupTestCase() { stopStation(); }

    void init()
    {
        m_qz->clearFrames();
        m_platform->clearScripts();
        m_clockShiftMs = 0;
        m_state->setIsOnline(true);
        m_state->setScanToPrint(false);
    }

    // 500 scans between two polls: every one printed, none twice, read page by page.
    void rushOfScans()
    {
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        screen->scanPoller().setIntervalForTest(60 * 60 * 1000);
        QTest::qWait(POLL_MS * 3);
        const QStringList scanned = scan(500);
        QCOMPARE(scanned.size(), 500);
        m_platform->clearRequests();
        screen->scanPoller().setIntervalForTest(POLL_MS);
        QTRY_COMPARE_WITH_TIMEOUT(out->size(), 500, 20000);
        QVERIFY(noneTwice(*out));
        QCOMPARE(QSet<QString>(out->cbegin(), out->cend()), QSet<QString>(scanned.cbegin(), scanned.cend()));
        // Ten full pages, then the one that reaches scans seen before.
        QVERIFY(m_platform->requestsTo(ticketsPath()).size() >= 11);
        QVERIFY(waitForJobs(jobsBefore + 500, 45000));
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + 500);
        QCOMPARE(out->size(), 500);
        m_state->setScanToPrint(false);
    }

    // A platform that answers every page with the first: paging stops at once with a warning, and
    // nothing is printed twice.
    void platformIgnoringTheOffset()
    {
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        screen->scanPoller().setIntervalForTest(60 * 60 * 1000);
        QTest::qWait(POLL_MS * 3);
        const QStringList scanned = scan(60);
        const api::ScannedPage first = test::await(
            api::fetchScannedPage(api::ApiContext { *m_state, m_platform->origin() }, demoEvent().value("id"), 0));
        m_platform->script("GET", ticketsPath() + "?sort=scannedAt&order=desc&limit=50&offset=50",
            demo::ScriptedReply(200, QJsonDocument(first.tickets).toJson(QJsonDocument::Compact)));
        ConsoleLog log;
        screen->scanPoller().setIntervalForTest(POLL_MS);
        QTRY_COMPARE_WITH_TIMEOUT(out->size(), 50, 10000);
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(out->size(), 50);
        QVERIFY(noneTwice(*out));
        QCOMPARE(log.texts(QtWarningMsg).filter("same scans").size(), 1);
        m_state->setScanToPrint(false);
        QVERIFY(waitForJobs(jobsBefore + 50));
    }

    // Offline and back: what was scanned meanwhile prints once; a large catch-up, or one after more
    // than ten minutes away, asks first. Switching off and on still starts afresh.
    void networkBlink()
    {
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        QTest::qWait(POLL_MS * 3);

        m_state->setIsOnline(false);
        QVERIFY(!screen->isScanPolling());
        settleOffline();
        QStringList during = scan(3);
        m_state->setIsOnline(true);
        QTRY_COMPARE(out->size(), 3);
        QCOMPARE(QSet<QString>(out->cbegin(), out->cend()), QSet<QString>(during.cbegin(), during.cend()));
        QVERIFY(findDialog() == nullptr);

        // 37 scans: the question first, then the badges once.
        m_state->setIsOnline(false);
        settleOffline();
        during = scan(37);
        m_state->setIsOnline(true);
        QTRY_VERIFY(findDialog() != nullptr);
        QDialog *dialog = findDialog();
        QCOMPARE(dialog->findChild<QLabel *>("catchUpText")->text(),
            QStringLiteral("37 tickets were scanned while this station was offline. Print their badges now?"));
        auto *print = dialog->findChild<QPushButton *>("catchUpPrint");
        QCOMPARE(print->text(), QStringLiteral("Print 37"));
        QCOMPARE(dialog->findChild<QPushButton *>("catchUpSkip")->text(), QStringLiteral("Skip"));
        QCOMPARE(out->size(), 3);
        // A scan while the question waits prints at once.
        const QStringList meanwhile = scan(1);
        QTRY_COMPARE(out->size(), 4);
        QCOMPARE(out->last(), meanwhile.first());
        QTest::mouseClick(print, Qt::LeftButton);
        QTRY_COMPARE(out->size(), 41);
        QVERIFY(noneTwice(*out));

        // Away for eleven minutes, by the station's clock: asked even for one badge; skipped.
        m_state->setIsOnline(false);
        settleOffline();
        during = scan(1);
        m_clockShiftMs += 11 * 60 * 1000;
        m_state->setIsOnline(true);
        QTRY_VERIFY(findDialog() != nullptr);
        QCOMPARE(findDialog()->findChild<QPushButton *>("catchUpPrint")->text(), QStringLiteral("Print 1"));
        QTest::mouseClick(findDialog()->findChild<QPushButton *>("catchUpSkip"), Qt::LeftButton);
        QTRY_VERIFY(findDialog() == nullptr);
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(out->size(), 41);

        // Switched off by the user: a scan meanwhile is covered by the next baseline.
        m_state->setScanToPrint(false);
        scan(1);
        m_state->setScanToPrint(true);
        QTest::qWait(POLL_MS * 5);
        QCOMPARE(out->size(), 41);
        const QStringList after = scan(1);
        QTRY_COMPARE(out->size(), 42);
        QCOMPARE(out->last(), after.first());
        m_state->setScanToPrint(false);
        QVERIFY(waitForJobs(jobsBefore + 42));
    }

    // The program ended with the switch on: opening the event again offers to resume, and resuming
    // prints what was scanned since, once.
    void restart()
    {
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        QStringList before;
        {
            const auto screen = openScreen();
            const auto out = handedOut(*screen);
            m_state->setScanToPrint(true);
            QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
            QTest::qWait(POLL_MS * 3);
            before = scan(2);
            QTRY_COMPARE(out->size(), 2);
            QVERIFY(waitForJobs(jobsBefore + 2));
        }
        // A new run: the switch starts off.
        m_state->setScanToPrint(false);
        const QStringList whileClosed = scan(4);
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        auto *notice = screen->findChild<QWidget *>("scanResumeNotice");
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->findChild<ui::Notice *>()->text(),
            QStringLiteral("Scan-to-print was on when Lumbra closed. Resume?"));
        auto *resume = notice->findChild<QPushButton *>("scanResumeButton");
        QCOMPARE(resume->text(), QStringLiteral("Resume"));
        QTest::qWait(POLL_MS * 3);
        QVERIFY(out->isEmpty());
        QTest::mouseClick(resume, Qt::LeftButton);
        QVERIFY(m_state->scanToPrint());
        QVERIFY(!notice->isVisible());
        QTRY_COMPARE(out->size(), 4);
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(QSet<QString>(out->cbegin(), out->cend()), QSet<QString>(whileClosed.cbegin(), whileClosed.cend()));
        QVERIFY(waitForJobs(jobsBefore + 6));
        m_state->setScanToPrint(false);
        screen->hide();

        // Switched off before the end: no offer the next time.
        const auto again = openScreen();
        QTest::qWait(POLL_MS * 3);
        QVERIFY(!again->findChild<QWidget *>("scanResumeNotice")->isVisible());
    }

    void baseline_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<qint64>("stationAheadMs");
        QTest::newRow("late, station an hour ahead") << false << qint64(3600 * 1000);
        QTest::newRow("late, station an hour behind") << false << qint64(-3600 * 1000);
        QTest::newRow("failed, station an hour ahead") << true << qint64(3600 * 1000);
        QTest::newRow("failed, station an hour behind") << true << qint64(-3600 * 1000);
    }

    // A ticket scanned after the switch prints once, one scanned before does not, whether the
    // baseline arrives late or fails, and whatever the station's clock says.
    void baseline()
    {
        QFETCH(bool, fails);
        QFETCH(qint64, stationAheadMs);
        m_clockShiftMs = stationAheadMs;
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        const QStringList old = scan(5);
        // Those scans lie well before the switch on the platform's clock. It stays ahead afterwards:
        // a platform clock that went back would put earlier tests' scans above later ones.
        m_platform->setClockOffset(3000);
        if (fails)
            m_platform->script("GET", ticketsPath() + "*", demo::ScriptedReply(503, "{}", {}, 2));
        else
            m_platform->setLateAnswer(ticketsPath(), 2500);
        m_state->setScanToPrint(true);
        // Only the baseline is read late; its answer is on its way already.
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty() || !fails);
        QTest::qWait(100);
        m_platform->setLateAnswer(ticketsPath(), 0);
        QTest::qWait(1400);
        const QStringList fresh = scan(1);
        QTRY_COMPARE_WITH_TIMEOUT(out->size(), 1, 10000);
        QTest::qWait(POLL_MS * 5);
        QCOMPARE(*out, fresh);
        Q_UNUSED(old);
        m_state->setScanToPrint(false);
    }

    // While polls fail the banner turns amber with the time they began to; back to blue at the
    // first good poll, which prints what was scanned meanwhile.
    void honestBanner()
    {
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        QTest::qWait(POLL_MS * 3);
        auto *blue = screen->findChild<ui::Notice *>("scanBanner");
        auto *amber = screen->findChild<ui::Notice *>("scanFailingBanner");
        QVERIFY(blue->isVisible());
        QVERIFY(!amber->isVisible());
        m_platform->script("GET", ticketsPath() + "*", demo::ScriptedReply(503, "{}"));
        QTRY_VERIFY(amber->isVisible());
        QVERIFY(!blue->isVisible());
        const QString since = QLocale::c().toString(
            QDateTime::fromMSecsSinceEpoch(*screen->scanPoller().failingSinceMs()).toLocalTime().time(), u"HH:mm");
        QCOMPARE(
            amber->text(), QStringLiteral("Scan-to-print cannot reach the platform since %1 — retrying").arg(since));
        // More than a blink would ask about: nobody stands at the door to answer, so they print at once.
        const QStringList meanwhile = scan(40);
        QTest::qWait(POLL_MS * 3);
        QVERIFY(out->isEmpty());
        m_platform->clearScripts();
        QTRY_VERIFY(blue->isVisible());
        QVERIFY(!amber->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(out->size(), 40, 10000);
        QVERIFY(findDialog() == nullptr);
        QCOMPARE(QSet<QString>(out->cbegin(), out->cend()), QSet<QString>(meanwhile.cbegin(), meanwhile.cend()));
        m_state->setScanToPrint(false);
    }

    // A page that fails after the first was read: the poll counts as failed, and the next reads the
    // older pages again, so every scan prints once.
    void pageFailingMidway()
    {
        const auto screen = openScreen();
        const auto out = handedOut(*screen);
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        screen->scanPoller().setIntervalForTest(60 * 60 * 1000);
        QTest::qWait(POLL_MS * 3);
        const QStringList scanned = scan(120);
        m_platform->script("GET", ticketsPath() + "?sort=scannedAt&order=desc&limit=50&offset=50",
            demo::ScriptedReply(503, "{}", {}, 1));
        screen->scanPoller().setIntervalForTest(POLL_MS);
        QTRY_COMPARE_WITH_TIMEOUT(out->size(), 120, 10000);
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(out->size(), 120);
        QVERIFY(noneTwice(*out));
        QCOMPARE(QSet<QString>(out->cbegin(), out->cend()), QSet<QString>(scanned.cbegin(), scanned.cend()));
        m_state->setScanToPrint(false);
    }

    // A station printing some ticket types counts only the badges it prints when a catch-up asks
    // first; the other scans of the catch-up are skipped without a question.
    void catchUpCountsOnlyThisStationsTypes()
    {
        const auto screen = openScreen();
        QHash<QString, QString> typeOf;
        for (const ui::BadgeEntry &entry : screen->model().entries())
            if (entry.ticket)
                typeOf.insert(records::idText(entry.ticket->value("id")), entry.ticketTypeName.value_or(QString()));
        const auto choose = [&](const QStringList &types) {
            for (QCheckBox *box : screen->findChildren<QCheckBox *>("scanType"))
                if (box->isChecked() != types.contains(box->property("ticketType").toString()))
                    box->click();
        };
        const auto ofTypes = [&](const QStringList &ids, const QStringList &types) {
            return qsizetype(std::count_if(
                ids.cbegin(), ids.cend(), [&](const QString &id) { return types.contains(typeOf.value(id)); }));
        };
        const qsizetype jobsBefore = m_qz->acceptedJobs().size();
        m_state->setScanToPrint(true);
        QTRY_VERIFY(!m_platform->requestsTo(ticketsPath()).isEmpty());
        QTest::qWait(POLL_MS * 3);

        // 40 scans, a few of them speakers: those print without a question.
        choose({ "Speaker" });
        m_state->setIsOnline(false);
        settleOffline();
        QStringList during = scan(40);
        const qsizetype speakers = ofTypes(during, { "Speaker" });
        QVERIFY2(speakers > 0 && speakers <= 25, qPrintable(QString::number(speakers)));
        m_state->setIsOnline(true);
        QVERIFY(waitForJobs(jobsBefore + speakers));
        QTest::qWait(POLL_MS * 3);
        QVERIFY(findDialog() == nullptr);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + speakers);

        // 40 scans, most of them this station's: the question counts those.
        const QStringList others { "Standard", "Student", "Exhibitor", "VIP" };
        choose(others);
        m_state->setIsOnline(false);
        settleOffline();
        during = scan(40);
        const qsizetype mine = ofTypes(during, others);
        QVERIFY2(mine > 25 && mine < 40, qPrintable(QString::number(mine)));
        m_state->setIsOnline(true);
        QTRY_VERIFY(findDialog() != nullptr);
        auto *print = findDialog()->findChild<QPushButton *>("catchUpPrint");
        QCOMPARE(print->text(), QStringLiteral("Print %1").arg(mine));
        QTest::mouseClick(print, Qt::LeftButton);
        QVERIFY(waitForJobs(jobsBefore + speakers + mine));
        QTest::qWait(POLL_MS * 3);
        QCOMPARE(m_qz->acceptedJobs().size(), jobsBefore + speakers + mine);
        m_state->setScanToPrint(false);
        screen->findChild<QCheckBox *>("scanTypesAll")->click();
        QVERIFY(screen->ticketTypeFilter().all());
    }

private:
    QDialog *findDialog() const
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("catchUpDialog") && widget->isVisible())
                return qobject_cast<QDialog *>(widget);
        if (auto *dialog = m_window->findChild<QDialog *>("catchUpDialog"); dialog && dialog->isVisible())
            return dialog;
        return nullptr;
    }
};

QTEST_MAIN(TestScanLosses)
#include "tst_scanlosses.moc"
