// The way in, as a user takes it, with the real root and screens offscreen: an empty home, the
// demo platform and the QZ Tray stand-in on localhost. Object names are those the screens' own
// tests document (tst_login.cpp, tst_wizard.cpp, tst_eventsscreen.cpp).

#include "rootharness.h"
#include "storage/appstate.h"
#include "storage/settingsstore.h"
#include "support/fakeplatform.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/events/eventsscreen.h"
#include "ui/root/applicationroot.h"
#include "ui/style/theme.h"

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

class TestE2eWayIn : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    test::QzTestKeys m_keys;
    std::unique_ptr<test::FakePlatform> m_platform;
    test::QzStandIn m_qz;
    std::optional<Installation> m_installation;
    std::unique_ptr<storage::AppState> m_state;
    std::unique_ptr<ApplicationRoot> m_root;

    // The visible control of that name on the screen shown now (pages and screens routed away from
    // linger hidden until they are deleted).
    template<typename T = QPushButton> T *find(const char *name) const
    {
        QWidget *screen = m_root->currentScreen();
        for (T *widget : screen->findChildren<T *>(QLatin1String(name)))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }

    bool ready(const char *name) const
    {
        const QPushButton *button = find(name);
        return button && button->isEnabled();
    }

    // Waits until the button is shown and enabled, then clicks it.
    void click(const char *name)
    {
        QTRY_VERIFY2(ready(name), name);
        QTest::mouseClick(find(name), Qt::LeftButton);
    }

    void type(const char *name, const QString &text)
    {
        QLineEdit *field = find<QLineEdit>(name);
        QVERIFY2(field, name);
        field->clear();
        QTest::keyClicks(field, text);
    }

    void startRoot()
    {
        m_state = std::make_unique<storage::AppState>();
        m_root = std::make_unique<ApplicationRoot>(*m_state, *m_installation);
        m_root->resize(1280, 960);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void stopRoot()
    {
        m_root.reset();
        storage::waitForStoreWrites();
        QCoreApplication::processEvents();
        m_state.reset();
    }

    ui::EventsScreen *events() const { return qobject_cast<ui::EventsScreen *>(m_root->currentScreen()); }
    int cards() const { return find<QListView>("eventsList")->model()->rowCount(); }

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
        m_platform = std::make_unique<test::FakePlatform>();
        m_installation = writeTestInstallation(m_home, m_platform->baseUrl(), qzPort, &m_keys);
    }

    void cleanupTestCase() { stopRoot(); }

    void signInSetUpBrowseAndComeBackOffline()
    {
        // Empty home: the login screen.
        startRoot();
        QTRY_COMPARE(m_root->screen(), Screen::Login);

        // The MFA account: the first attempt asks for the code, the second signs in.
        type("loginPlatformUrl", m_platform->baseUrl());
        type("loginEmail", QStringLiteral("mfa@example.com"));
        type("loginPassword", QStringLiteral("demo"));
        click("loginSubmit");
        QTRY_VERIFY(find<QWidget>("loginCodeGroup"));
        QVERIFY(!m_state->auth());
        type("loginCode", QStringLiteral("123456"));
        click("loginSubmit");

        // First sign-in: the wizard, from step 1.
        QTRY_COMPARE(m_root->screen(), Screen::Wizard);
        QVERIFY(m_state->auth());
        click("wizardContinueCert");
        click("wizardSaveCertificate");
        const QString certificate = QDir(m_home.home()).filePath(QStringLiteral("Downloads/lumbra-certificate.crt"));
        QTRY_VERIFY(QFile::exists(certificate));
        click("wizardTestConnection");
        click("wizardContinuePrinter");
        // One printer: chosen already, and Save & Finish stores it.
        QTRY_VERIFY(find("wizardPrinter"));
        QVERIFY(find("wizardPrinter")->isChecked());
        click("wizardFinish");
        QTRY_COMPARE(m_root->screen(), Screen::Events);
        QCOMPARE(m_state->badgeSettings().printer.printerNames, QStringList { printerName });
        QVERIFY(m_state->onboardingCompleted());
        QVERIFY(!m_state->qzSetupSkipped());
        QVERIFY(m_qz.violations().isEmpty());

        // Every event, newest first: 25 cards, then "Load more".
        QTRY_VERIFY(!events()->isLoading());
        click("eventsModeButton");
        QTRY_VERIFY(!events()->isLoading());
        QCOMPARE(cards(), 25);
        const int total = int(events()->total()); // the events the user organises
        QVERIFY(total > 25);
        click("eventsLoadMore");
        QTRY_COMPARE(cards(), total);
        QCOMPARE(events()->notice(), QString());

        // The platform goes away and the program is started again: still signed in, from the cache.
        const records::AuthRecord session = *m_state->auth();
        stopRoot();
        m_platform.reset();
        startRoot();
        QTRY_COMPARE(m_root->screen(), Screen::Events);
        QCOMPARE(m_state->auth(), std::optional(session));
        QTRY_VERIFY(!events()->isLoading());
        QCOMPARE(events()->notice(), QStringLiteral("Offline - showing cached data"));
        QVERIFY(find<QWidget>("eventsNotice"));
        QVERIFY(cards() > 0);
    }
};

QTEST_MAIN(TestE2eWayIn)
#include "tst_e2e_wayin.moc"
