// The way from sign-in to a printed badge and a changed setting with the keyboard alone, with the
// real root and screens offscreen: an empty home, the demo platform and the QZ Tray stand-in on
// localhost. Only Tab, the space bar, Return, the arrows, Ctrl+P, Escape and typing.

#include "rootharness.h"
#include "storage/appstate.h"
#include "storage/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/events/eventsscreen.h"
#include "ui/participants/participantlistmodel.h"
#include "ui/participants/participantsscreen.h"
#include "ui/participants/printmarks.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace lumbra;
using lumbra::ui::ApplicationRoot;
using lumbra::ui::Screen;

Q_DECLARE_METATYPE(lumbra::ui::Screen)

namespace {

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

const QString printerName = QStringLiteral("QL-820NWB");

} // namespace

class TestE2eKeyboard : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    test::QzTestKeys m_keys;
    std::unique_ptr<test::FakePlatform> m_platform;
    test::QzStandIn m_qz;
    std::optional<Installation> m_installation;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<ApplicationRoot> m_root;

    static QWidget *focused() { return QApplication::focusWidget(); }

    // Tabs through the window until the visible, enabled control `name` has the keyboard focus.
    bool tabTo(const char *name)
    {
        for (int press = 0; press < 60; ++press) {
            QWidget *widget = focused();
            if (widget && widget->objectName() == QLatin1String(name) && widget->isVisible() && widget->isEnabled())
                return true;
            QTest::keyClick(widget ? widget : m_root.get(), Qt::Key_Tab);
        }
        return false;
    }

    // Tabs to a button and presses it with the space bar, once it can be pressed.
    void press(const char *name)
    {
        QTRY_VERIFY2(tabTo(name), name);
        QTest::keyClick(focused(), Qt::Key_Space);
    }

    void typeInto(const char *name, const QString &text)
    {
        QTRY_VERIFY2(tabTo(name), name);
        QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused(), text);
    }

    ui::ParticipantsScreen *participants() const
    {
        return qobject_cast<ui::ParticipantsScreen *>(m_root->currentScreen());
    }

private Q_SLOTS:
    void initTestCase()
    {
        ui::applyTheme(*qApp);
        QVERIFY(QDir(m_home.home()).mkpath(QStringLiteral("Downloads")));
        m_keys = test::makeQzTestKeys(m_home.path());
        QVERIFY(!m_keys.certificatePath.isEmpty());
        const quint16 qzPort = freePort();
        QVERIFY(m_qz.listen(qzPort));
        m_qz.setPrinters(nlohmann::ordered_json::array({ printerName.toStdString() }));
        m_platform = std::make_unique<test::FakePlatform>(30);
        m_installation = writeTestInstallation(m_home, m_platform->baseUrl(), qzPort, &m_keys);
    }

    void cleanupTestCase()
    {
        m_root.reset();
        storage::waitForStoreWrites();
        QCoreApplication::processEvents();
        m_state.reset();
    }

    // Sign-in, the setup wizard, an event, one badge printed and a setting changed, without a
    // single click.
    void theWholeWayByKeyboard()
    {
        m_state = std::make_unique<storage::AppState>();
        m_root = std::make_unique<ApplicationRoot>(*m_state, *m_installation);
        m_root->resize(1280, 960);
        m_root->show();
        m_root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
        QTRY_COMPARE(m_root->screen(), Screen::Login);

        typeInto("loginPlatformUrl", m_platform->baseUrl());
        typeInto("loginEmail", QStringLiteral("organizer@example.com"));
        typeInto("loginPassword", QStringLiteral("demo"));
        press("loginSubmit");
        QTRY_COMPARE(m_root->screen(), Screen::Wizard);

        press("wizardContinueCert");
        press("wizardSaveCertificate");
        QTRY_VERIFY(QFile::exists(QDir(m_home.home()).filePath(QStringLiteral("Downloads/lumbra-certificate.crt"))));
        press("wizardTestConnection");
        press("wizardContinuePrinter");
        // One printer: chosen already once it is listed.
        QTRY_VERIFY(std::ranges::any_of(m_root->currentScreen()->findChildren<QAbstractButton *>("wizardPrinter"),
            [](const QAbstractButton *row) { return row->isVisible() && row->isChecked(); }));
        press("wizardFinish");
        QTRY_COMPARE(m_root->screen(), Screen::Events);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList { printerName });

        // The first event, opened with Return on its card.
        QTRY_VERIFY(!qobject_cast<ui::EventsScreen *>(m_root->currentScreen())->isLoading());
        QTRY_VERIFY(tabTo("eventsList"));
        auto *events = qobject_cast<QListView *>(focused());
        if (!events->currentIndex().isValid())
            QTest::keyClick(events, Qt::Key_Down);
        QTest::keyClick(events, Qt::Key_Return);
        QTRY_COMPARE(m_root->screen(), Screen::Participants);
        QTRY_VERIFY(participants() && !participants()->isLoading());
        ui::ParticipantsScreen *screen = participants();
        QVERIFY(screen->model().rowCount() > 1);

        // The second row: Down to it, Return opens its panel, Ctrl+P prints it, Escape closes.
        QTRY_VERIFY(tabTo("participantsList"));
        auto *list = qobject_cast<QListView *>(focused());
        if (!list->currentIndex().isValid())
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        const ui::BadgeEntry entry = screen->model().entryAt(1);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(screen->findChild<QWidget *>("previewPanel")->isVisible());
        const qsizetype jobs = m_qz.acceptedJobs().size();
        QTest::keyClick(focused(), Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_qz.acceptedJobs().size(), jobs + 1, 10000);
        QTRY_VERIFY(screen->model().markOf(entry) && screen->model().markOf(entry)->printed());
        QTest::keyClick(focused(), Qt::Key_Escape);
        QVERIFY(!screen->findChild<QWidget *>("previewPanel")->isVisible());
        QVERIFY(m_qz.violations().isEmpty());

        // Settings: a label setting switched with the space bar is stored, then back.
        press("participantsSettingsButton");
        QTRY_COMPARE(m_root->screen(), Screen::Settings);
        const bool rotated = m_state->badgeSettings().printer.rotate;
        press("rotateLabel");
        QTRY_COMPARE(m_state->badgeSettings().printer.rotate, !rotated);
        press("settingsBack");
        QTRY_COMPARE(m_root->screen(), Screen::Participants);
    }
};

QTEST_MAIN(TestE2eKeyboard)
#include "tst_e2e_keyboard.moc"
