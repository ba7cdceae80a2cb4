/*
 * Checks how Installation finds its JSON file, reads values from it and words its failures. The
 * tests set up a TempHome, usually write a file below it, and set or unset LUMBRA_INSTALLATION
 * before they call load(), because the lookup goes by the environment at that moment. Failures
 * arrive as Error exceptions; errorOf turns them into plain texts, in which the tests look for the
 * file path, the key or a fixed phrase.
 */
#include "native/error.h"
#include "native/installation.h"
#include "support/files.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using lumbra::Error;
using lumbra::Installation;
using lumbra::test::TempHome;

namespace {

// Creates the parent directories first, so a test can name a nested path such as
// site/installation.json directly. The QFile closes when it goes out of scope, so the content is
// complete on disk before the caller loads it. QVERIFY leaves only this function: a failed open is
// recorded, but the calling test runs on.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An empty result means that nothing was thrown, so a check for some expected text also fails when
// the action succeeds by mistake. Exceptions other than Error pass through to the test framework.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Error &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookupOrder()
    {
        TempHome home;
        // With the variable unset the lookup moves on to the configuration directory; a value
        // inherited from the caller's shell would otherwise win.
        home.setEnv("LUMBRA_INSTALLATION", std::nullopt);
        const QString inConfig = home.configDir() + QStringLiteral("/installation.json");
        write(inConfig, "{\"apiBaseUrl\": \"https://config.example\"}");
        QCOMPARE(Installation::locate(), inConfig);
        QCOMPARE(Installation::load().apiBaseUrl(), QStringLiteral("https://config.example"));

        const QString explicitFile = home.path() + QStringLiteral("/elsewhere/site.json");
        write(explicitFile, "{\"apiBaseUrl\": \"https://env.example\"}");
        // The file in the configuration directory is still there, so getting the other URL shows
        // that the variable takes precedence.
        home.setEnv("LUMBRA_INSTALLATION", explicitFile.toUtf8());
        QCOMPARE(Installation::load().apiBaseUrl(), QStringLiteral("https://env.example"));
    }

    void valuesAndRelativePaths()
    {
        TempHome home;
        const QString file = home.path() + QStringLiteral("/site/installation.json");
        // One relative path, one absolute path and an empty host name between two real ones, to
        // cover each rule in a single load.
        write(file, "{\"qzCertificate\": \"cert.pem\", \"qzSigningKey\": \"/keys/key.pem\",\n"
                        "                        \"qzHostNames\": [\"localhost\", \"\", \"localhost.qz.io\"]}");
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const Installation installation = Installation::load();
        // A relative path counts from the directory of the installation file, not from the working
        // directory: cert.pem next to site/installation.json becomes site/cert.pem.
        QCOMPARE(installation.qzCertificatePath(), home.path() + QStringLiteral("/site/cert.pem"));
        QCOMPARE(installation.qzSigningKeyPath(), QStringLiteral("/keys/key.pem"));
        // The empty entry is dropped and the order of the others is kept.
        QCOMPARE(installation.qzHostNames(), QStringList({"localhost", "localhost.qz.io"}));
    }

    void missingValueNamesFileAndKey()
    {
        TempHome home;
        const QString file = home.path() + QStringLiteral("/installation.json");
        // A key with an empty string is treated like an absent one: helpUrl is present but empty
        // here, apiBaseUrl is not there at all, and both getters throw. Loading itself succeeds,
        // as values are checked when they are asked for.
        write(file, "{\"helpUrl\": \"\"}");
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const Installation installation = Installation::load();
        const QString message = errorOf([&] { installation.helpUrl(); });
        QVERIFY2(message.contains(file) && message.contains(QLatin1String("\"helpUrl\"")), qPrintable(message));
        QVERIFY(errorOf([&] { installation.apiBaseUrl(); }).contains(QLatin1String("\"apiBaseUrl\"")));
        // has() answers false for an absent key, where a getter for a required value throws.
        QVERIFY(!installation.has(QStringLiteral("qzHostNames")));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // The first row is broken syntax, the second is valid JSON whose top level is not an
        // object; both get the same message.
        QTest::newRow("not json") << QByteArray("{oops") << "is not a JSON object";
        QTest::newRow("array") << QByteArray("[1, 2]") << "is not a JSON object";
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TempHome home;
        const QString file = home.path() + QStringLiteral("/installation.json");
        write(file, content);
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const QString message = errorOf([] { Installation::load(); });
        QVERIFY2(message.contains(file) && message.contains(expected), qPrintable(message));
    }

    void specialOrHugeFilesAreRefused_data() { lumbra::test::addHostileFileRows(); }
    void specialOrHugeFilesAreRefused()
    {
        QFETCH(QString, kind);
        TempHome home;
        const QString file = home.path() + QStringLiteral("/installation.json");
        lumbra::test::makeHostileFile(file, kind);
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const QString message = errorOf([] { Installation::load(); });
        // The message must begin with the reading failure and the path, so the file is refused
        // before its content is judged as JSON.
        QVERIFY2(message.startsWith(QStringLiteral("Cannot read ") + file), qPrintable(message));
    }

    void noFileAnywhere()
    {
        TempHome home;
        home.setEnv("LUMBRA_INSTALLATION", std::nullopt);
        // TempHome cannot hide an absolute path, so on a machine with this file the lookup would
        // succeed and the check below would mean nothing.
        if (QFile::exists(QStringLiteral("/etc/lumbra/installation.json")))
            QSKIP("this machine has a system-wide installation file");
        QVERIFY(errorOf([] { Installation::load(); }).startsWith(QLatin1String("No installation.json found")));
        // A variable that names an absent file is an error of its own. The lookup does not fall
        // back to other places, which the different message shows.
        home.setEnv("LUMBRA_INSTALLATION", (home.path() + QStringLiteral("/absent.json")).toUtf8());
        QVERIFY(errorOf([] { Installation::load(); }).startsWith(QLatin1String("Cannot read")));
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
