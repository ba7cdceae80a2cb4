/*
 * Checks how the application's data, configuration, temporary and home directories follow from
 * environment variables. The tests set the variables through TempHome and then call the path
 * functions, which must see each change at once; userProfileWhenNoHome relies on this when it
 * changes HOME and USERPROFILE between calls in one test.
 */
#include "native/paths.h"
#include "support/temphome.h"

#include <QTest>

using lumbra::test::TempHome;

class TestPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xdgVariablesWin()
    {
        TempHome home;
        home.setEnv("XDG_DATA_HOME", QByteArray("/data/xdg"));
        home.setEnv("XDG_CONFIG_HOME", QByteArray("/config/xdg"));
        home.setEnv("TMPDIR", QByteArray("/scratch"));
        // The XDG value is only the base directory; the application's own folder name is added to
        // it. TMPDIR is used as it stands.
        QCOMPARE(lumbra::paths::appDataDir(), QStringLiteral("/data/xdg/com.corvanta.lumbra"));
        QCOMPARE(lumbra::paths::appConfigDir(), QStringLiteral("/config/xdg/com.corvanta.lumbra"));
        QCOMPARE(lumbra::paths::tempDir(), QStringLiteral("/scratch"));
    }

    void homeFallbacks()
    {
        TempHome home;
        home.setEnv("XDG_DATA_HOME", std::nullopt);
        // Set but empty must act like unset, so this variable is emptied while XDG_DATA_HOME is
        // removed, and both have to reach their fallback below HOME.
        home.setEnv("XDG_CONFIG_HOME", QByteArray());
        home.setEnv("TMPDIR", std::nullopt);
        home.setEnv("HOME", QByteArray("/home/ada"));
        QCOMPARE(lumbra::paths::appDataDir(), QStringLiteral("/home/ada/.local/share/com.corvanta.lumbra"));
        QCOMPARE(lumbra::paths::appConfigDir(), QStringLiteral("/home/ada/.config/com.corvanta.lumbra"));
        QCOMPARE(lumbra::paths::tempDir(), QStringLiteral("/tmp"));
        QCOMPARE(lumbra::paths::homeDir().value_or(QString()), QStringLiteral("/home/ada"));
    }

    // The XDG rules: a relative value is not a base directory; it is ignored as if unset.
    void relativeXdgValuesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("relative path") << QByteArray("rel/data");
        QTest::newRow("dot") << QByteArray(".");
        // The shell expands a tilde, not the program that reads the variable. Unexpanded it is
        // just a relative path and would create a folder named ~ in the working directory.
        QTest::newRow("home-like but unexpanded") << QByteArray("~/.local/share");
    }
    void relativeXdgValuesAreIgnored()
    {
        QFETCH(QByteArray, value);
        TempHome home;
        home.setEnv("HOME", QByteArray("/home/ada"));
        home.setEnv("XDG_DATA_HOME", value);
        home.setEnv("XDG_CONFIG_HOME", value);
        QCOMPARE(lumbra::paths::appDataDir(), QStringLiteral("/home/ada/.local/share/com.corvanta.lumbra"));
        QCOMPARE(lumbra::paths::appConfigDir(), QStringLiteral("/home/ada/.config/com.corvanta.lumbra"));
    }

    void userProfileWhenNoHome()
    {
        TempHome home;
        home.setEnv("HOME", std::nullopt);
        home.setEnv("USERPROFILE", QByteArray("/profiles/ada"));
        QCOMPARE(lumbra::paths::homeDir().value_or(QString()), QStringLiteral("/profiles/ada"));
        // An empty HOME must not hide USERPROFILE, any more than an absent one does.
        home.setEnv("HOME", QByteArray());
        QCOMPARE(lumbra::paths::homeDir().value_or(QString()), QStringLiteral("/profiles/ada"));
        home.setEnv("USERPROFILE", std::nullopt);
        // With HOME empty and USERPROFILE unset there is no home directory, and the result is an
        // empty optional rather than an empty path.
        QVERIFY(!lumbra::paths::homeDir());
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
