#include "ui/style/theme.h"
#include "ui/widgets/colorscheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace lumbra::ui;

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");

// A desktop portal of today: ReadOne answers with the plain value.
class CurrentPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    int asked = 0;

public slots:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        ++asked;
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(scheme);
        return QDBusVariant(QStringLiteral("unknown"));
    }
};

// A portal before version 2: no ReadOne, and Read wraps the value in one more variant.
class OldPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;

public slots:
    QDBusVariant Read(const QString &, const QString &)
    {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// A portal that takes the call and never answers.
class SilentPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QList<QDBusMessage> held;

public slots:
    QDBusVariant ReadOne(const QString &, const QString &, const QDBusMessage &message)
    {
        message.setDelayedReply(true);
        held.append(message);
        return {};
    }
};

} // namespace

class TestDesktopAppearance : public QObject {
    Q_OBJECT

    QProcess m_bus;
    std::unique_ptr<QDBusConnection> m_portalSide;
    std::unique_ptr<QObject> m_portal;

    void serve(QObject *portal)
    {
        m_portal.reset(portal);
        QVERIFY(m_portalSide->registerObject(PATH, portal, QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalSide->registerService(SERVICE));
    }

    void changeSetting(uint scheme)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PATH, INTERFACE, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        QVERIFY(m_portalSide->send(signal));
    }

private slots:
    void initTestCase()
    {
        // A private session bus, so the test neither needs nor disturbs the desktop's. It is sealed:
        // with the stock session configuration, a call to the portal's name while no fake owns it
        // starts the machine's real portal, which then answers (or holds) calls meant for the fakes.
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=" LUMBRA_SOURCE_DIR "/tests/ui/sealed-session-bus.conf"),
                QStringLiteral("--nofork"), QStringLiteral("--print-address") });
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        const QByteArray address = m_bus.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        m_portalSide = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("portal")));
        QVERIFY(m_portalSide->isConnected());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        const QStringList startable = QDBusConnection::sessionBus().interface()->activatableServiceNames();
        QVERIFY2(startable == QStringList { QStringLiteral("org.freedesktop.DBus") }, qPrintable(startable.join(' ')));
        applyTheme(*qApp);
    }

    void cleanup()
    {
        m_portalSide->unregisterService(SERVICE);
        m_portalSide->unregisterObject(PATH);
        m_portal.reset();
    }

    void cleanupTestCase()
    {
        m_portalSide.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void followsThePortalWithoutWaitingForIt()
    {
        auto *portal = new CurrentPortal;
        serve(portal);
        DesktopAppearance appearance;
        // The answer comes through the event loop; until then the light palette holds.
        QVERIFY(!appearance.isDark());
        QSignalSpy changes(&appearance, &DesktopAppearance::darkChanged);
        QTRY_VERIFY(appearance.isDark());
        QCOMPARE(portal->asked, 1);
        QCOMPARE(changes.count(), 1);

        changeSetting(2);
        QTRY_VERIFY(!appearance.isDark());
        changeSetting(0); // no preference: the desktop's palette (light here) decides
        QTest::qWait(50);
        QVERIFY(!appearance.isDark());
        changeSetting(1);
        QTRY_VERIFY(appearance.isDark());
        QCOMPARE(changes.count(), 3);
    }

    void anOlderPortalIsReadThroughRead()
    {
        serve(new OldPortal);
        DesktopAppearance appearance;
        QTRY_VERIFY(appearance.isDark());
    }

    void withoutAPortalThePaletteDecides()
    {
        DesktopAppearance appearance;
        QTest::qWait(100);
        QVERIFY(!appearance.isDark());
    }

    void aPortalThatNeverAnswersIsGivenUp()
    {
        auto *portal = new SilentPortal;
        serve(portal);
        DesktopAppearance appearance;
        QVERIFY(!appearance.isDark());
        QTRY_COMPARE(portal->held.size(), 1);
        // Past the call's time-out an answer no longer counts.
        QTest::qWait(600);
        QDBusMessage late = portal->held.first().createReply(QVariant::fromValue(QDBusVariant(1u)));
        m_portalSide->send(late);
        QTest::qWait(100);
        QVERIFY(!appearance.isDark());
    }

    void aFixedSchemeIgnoresThePortal()
    {
        auto *portal = new CurrentPortal;
        serve(portal);
        DesktopAppearance appearance;
        appearance.setScheme(ColorScheme::Light);
        QTest::qWait(100);
        changeSetting(1);
        QTest::qWait(100);
        QVERIFY(!appearance.isDark());
    }
};

QTEST_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
