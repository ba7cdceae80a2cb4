/*
 * Checks how command line arguments become a start request or an exit status. parse() turns a list
 * of strings into argc and argv, calls handleCommandLine and returns both its status and the
 * request it filled in. No status means the program should go on starting, 0 means it is finished
 * after help or version, and 2 is a usage error.
 */
#include "app/commandline.h"

#include <QTest>

#include <vector>

using lumbra::ui::StartRequest;

namespace {

struct Outcome {
    std::optional<int> status;
    StartRequest request;
};

Outcome parse(const QStringList &args)
{
    // Owns the writable text that argv points into, so it has to live until the call is over. The
    // first entry is the program name.
    std::vector<QByteArray> bytes { QByteArray("lumbra") };
    for (const QString &arg : args)
        bytes.push_back(arg.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &arg : bytes)
        argv.push_back(arg.data());
    Outcome outcome;
    // Filled beforehand so that the "nothing" row proves the id is reset to empty rather than
    // merely left untouched.
    outcome.request.eventId = QStringLiteral("left over");
    outcome.status = lumbra::app::handleCommandLine(int(argv.size()), argv.data(), outcome.request);
    return outcome;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startRequests_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<bool>("scanToPrint");
        QTest::newRow("nothing") << QStringList {} << QString() << false;
        // Options meant for Qt itself must not be reported as unknown.
        QTest::newRow("Qt's own options") << QStringList { "-platform", "offscreen" } << QString() << false;
        QTest::newRow("event") << QStringList { "--open-event", "1001" } << "1001" << false;
        QTest::newRow("event with =") << QStringList { "--open-event=2031" } << "2031" << false;
        // Blanks around the id are trimmed, so " 1001 " gives "1001", and the order of the options
        // does not matter.
        QTest::newRow("event and scan-to-print")
            << QStringList { "--scan-to-print", "--open-event", " 1001 " } << "1001" << true;
        QTest::newRow("the last event wins") << QStringList { "--open-event=1", "--open-event=2" } << "2" << false;
    }
    void startRequests()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, eventId);
        QFETCH(bool, scanToPrint);
        const Outcome outcome = parse(args);
        QVERIFY(!outcome.status);
        QCOMPARE(outcome.request.eventId, eventId);
        QCOMPARE(outcome.request.scanToPrint, scanToPrint);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("event without id") << QStringList { "--open-event" };
        QTest::newRow("empty id") << QStringList { "--open-event=" };
        QTest::newRow("blank id") << QStringList { "--open-event", "  " };
        // Scan-to-print is only valid together with an event.
        QTest::newRow("scan-to-print alone") << QStringList { "--scan-to-print" };
        // One unknown option spoils the whole line, even next to a valid event.
        QTest::newRow("unknown option") << QStringList { "--open-event", "1001", "--scan" };
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QCOMPARE(parse(args).status, std::optional<int>(2));
    }

    void helpAndVersionEndAtOnce()
    {
        // Help wins over a complete start request. The call has to return its status instead of
        // exiting, or the test run would end here.
        QCOMPARE(parse({ "--open-event", "1001", "--help" }).status, std::optional<int>(0));
        QCOMPARE(parse({ "--version" }).status, std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
