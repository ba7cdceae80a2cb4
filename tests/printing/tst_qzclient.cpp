#include "consolelog.h"

#include "native/error.h"
#include "printing/printdispatch.h"
#include "printing/qzclient.h"
#include "support/async.h"
#include "support/files.h"
#include "support/qzstandin.h"
#include "support/temphome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using lumbra::Error;
using lumbra::printing::QzClient;
using lumbra::printing::QzConfig;
using lumbra::printing::QzDelivery;
using lumbra::test::await;
using lumbra::test::QzStandIn;
using lumbra::test::start;
using nlohmann::ordered_json;

namespace {

QStringList keysOf(const QString &frame)
{
    QStringList keys;
    const ordered_json message = ordered_json::parse(frame.toStdString());
    for (const auto &item : message.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

ordered_json parsed(const QString &frame)
{
    return ordered_json::parse(frame.toStdString());
}

QString field(const QString &frame, const char *key)
{
    const ordered_json value = parsed(frame).at(key);
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

// A print the way dispatch sends it, as a task that reports its failure text ("" on success).
QCoro::Task<QString> printOutcome(QzClient &client, QString printer, std::shared_ptr<QzDelivery> delivery = {})
{
    try {
        lumbra::badge::PrinterSettings settings;
        co_await client.print(printer, lumbra::printing::qzPrintOptions(settings),
            lumbra::printing::qzPrintData(QStringLiteral("JVBERi0x")), std::move(delivery));
        co_return QString();
    } catch (const Error &error) {
        co_return error.message();
    }
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

std::shared_ptr<QzDelivery> delivery()
{
    return std::make_shared<QzDelivery>(QzDelivery::NotSent);
}

const QString silentText = QStringLiteral("QZ Tray did not answer");

} // namespace

class TestQzClient : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    lumbra::test::QzTestKeys m_keys;
    std::unique_ptr<QzStandIn> m_standIn;

    QzConfig config() const
    {
        QzConfig config;
        config.hostNames = { QStringLiteral("localhost") };
        config.ports = { m_standIn->port() };
        config.certificatePath = m_keys.certificatePath;
        config.signingKeyPath = m_keys.keyPath;
        config.retryDelay = 20ms;
        return config;
    }

    QString writeFile(const QString &name, const QByteArray &content) const
    {
        const QString path = QDir(m_dir.path()).filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_keys = lumbra::test::makeQzTestKeys(m_dir.path());
        QVERIFY2(!m_keys.keyPath.isEmpty(), "openssl could not make a test key");
    }

    void init()
    {
        m_standIn = std::make_unique<QzStandIn>();
        QVERIFY(m_standIn->listen());
        m_standIn->setPrinters(ordered_json::array({ "Brother QL-820NWB", "Zebra ZD421" }));
    }

    void cleanup() { m_standIn.reset(); }

    void configFromInstallation()
    {
        lumbra::test::TempHome home;
        const QString file = writeFile(QStringLiteral("installation.json"),
            R"({"qzHostNames":["localhost","localhost.qz.io"],"qzCertificate":"certs/qz.pem",)"
            R"("qzSigningKey":"/etc/lumbra/key.pem","qzPorts":[18182,18283]})");
        home.setEnv("LUMBRA_INSTALLATION", file.toUtf8());
        const QzConfig config = QzConfig::fromInstallation();
        QCOMPARE(config.hostNames, QStringList({ QStringLiteral("localhost"), QStringLiteral("localhost.qz.io") }));
        QCOMPARE(config.ports, QList<quint16>({ 18182, 18283 }));
        QCOMPARE(config.certificatePath, QDir(m_dir.path()).filePath(QStringLiteral("certs/qz.pem")));
        QCOMPARE(config.signingKeyPath, QStringLiteral("/etc/lumbra/key.pem"));
        QCOMPARE(QzConfig().ports, QList<quint16>({ 8182, 8283, 8384, 8485 }));
        QCOMPARE(config.retryDelay, 1000ms);
        QCOMPARE(config.keepAliveInterval, 60000ms);
        QCOMPARE(config.handshakeTimeout, 10000ms);
        QCOMPARE(config.callTimeout, 60000ms);
    }

    // Nothing that speaks WebSocket: every endpoint refuses, in order, three times one second apart.
    void unreachableTriesEveryEndpointThreeTimes()
    {
        struct Hit {
            QString address;
            quint16 port;
            std::chrono::steady_clock::time_point at;
        };
        QList<Hit> hits;
        std::vector<std::unique_ptr<QTcpServer>> servers;
        QList<quint16> ports;
        const auto listenOn = [&](const QHostAddress &address, quint16 port) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(address, port))
                return quint16(0);
            QTcpServer *raw = server.get();
            connect(raw, &QTcpServer::newConnection, raw, [raw, &hits] {
                while (QTcpSocket *socket = raw->nextPendingConnection()) {
                    hits.append(
                        { socket->localAddress().toString(), socket->localPort(), std::chrono::steady_clock::now() });
                    socket->abort();
                    socket->deleteLater();
                }
            });
            servers.push_back(std::move(server));
            return raw->serverPort();
        };
        for (int i = 0; i < 4; ++i)
            ports.append(listenOn(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        for (quint16 port : ports)
            QVERIFY2(port != 0 && listenOn(QHostAddress(QStringLiteral("127.0.0.2")), port) == port,
                "loopback ports not free");

        QzConfig config;
        config.hostNames = { QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2") };
        config.ports = ports;
        config.certificatePath = m_keys.certificatePath;
        config.signingKeyPath = m_keys.keyPath;
        QzClient client(config);
        ConsoleLog log;
        auto first = start(client.ensureConnection());
        auto second = start(client.ensureConnection());
        QCOMPARE(await(std::move(first)), false);
        QCOMPARE(await(std::move(second)), false);

        QStringList expectedOrder;
        for (const char *address : { "127.0.0.1", "127.0.0.2" })
            for (quint16 port : ports)
                expectedOrder.append(QStringLiteral("%1:%2").arg(QLatin1String(address)).arg(port));
        QStringList seen;
        for (const Hit &hit : hits)
            seen.append(QStringLiteral("%1:%2").arg(hit.address).arg(hit.port));
        QCOMPARE(seen, expectedOrder + expectedOrder + expectedOrder);
        for (int attempt = 1; attempt < 3; ++attempt) {
            const auto gap = hits.at(attempt * 8).at - hits.at(attempt * 8 - 1).at;
            QVERIFY2(gap >= 1000ms && gap < 1500ms, qPrintable(QString::number(gap / 1ms)));
        }
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { QStringLiteral("QZ Tray not available: Unable to establish connection with QZ Tray") });
        QVERIFY(!client.isConnected());
    }

    void handshakeThenSignedPrintersFind()
    {
        QzClient client(config());
        ConsoleLog log;
        auto first = start(client.ensureConnection());
        auto second = start(client.ensureConnection());
        QVERIFY(await(std::move(first)));
        QVERIFY(await(std::move(second)));
        QCOMPARE(m_standIn->connectionCount(), 1);
        QVERIFY(client.isConnected());
        QCOMPARE(client.version(), QStringLiteral("2.2.4"));
        QCOMPARE(log.texts(QtInfoMsg), QStringList { QStringLiteral("QZ Tray connected") });

        QStringList frames = m_standIn->frameTexts();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(keysOf(frames.at(0)), QStringList({ "call", "timestamp", "uid", "position" }));
        QCOMPARE(field(frames.at(0), "call"), QStringLiteral("getVersion"));
        QCOMPARE(keysOf(frames.at(1)), QStringList({ "certificate", "timestamp", "uid", "position" }));
        QCOMPARE(field(frames.at(1), "certificate").toUtf8(), m_keys.certificatePem);

        // Already connected: nothing is sent.
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(m_standIn->frameTexts().size(), 2);

        QCOMPARE(await(client.listPrinters()),
            QStringList({ QStringLiteral("Brother QL-820NWB"), QStringLiteral("Zebra ZD421") }));
        frames = m_standIn->frameTexts();
        QCOMPARE(frames.size(), 3);
        const QString find = frames.at(2);
        const ordered_json message = parsed(find);
        const QString timestamp = QString::number(message.at("timestamp").get<qint64>());
        const QString signature = field(find, "signature");
        const QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        const QString position = QStringLiteral(R"({"x":%1,"y":%2})")
                                     .arg(area.width() / 2.0 + area.x())
                                     .arg(area.height() / 2.0 + area.y());
        QCOMPARE(find,
            QStringLiteral(R"({"call":"printers.find","params":{},"signature":"%1","timestamp":%2,"uid":"%3",)"
                           R"("position":%4,"signAlgorithm":"SHA512"})")
                .arg(signature, timestamp, field(find, "uid"), position));
        QCOMPARE(signature.size(), 344);
        const QByteArray hashed
            = QStringLiteral(R"({"call":"printers.find","params":{},"timestamp":%1})").arg(timestamp).toUtf8();
        const QByteArray digest = QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex();
        QVERIFY(
            lumbra::test::verifySha512(m_keys.certificatePem, digest, QByteArray::fromBase64(signature.toLatin1())));
        QCOMPARE(m_standIn->violations(), QStringList());
    }

    void singlePrinterNameIsAList()
    {
        m_standIn->setPrinters("Only One");
        QzClient client(config());
        QCOMPARE(await(client.listPrinters()), QStringList { QStringLiteral("Only One") });
    }

    void bracketsInNamesAreNotNesting()
    {
        // Quotes and backslashes inside a name must not end the text early for the depth check.
        const std::string odd = "Tape \\\" " + std::string(100, '[') + std::string(100, '{');
        m_standIn->setPrinters(ordered_json::array({ odd, "Zebra" }));
        QzClient client(config());
        QCOMPARE(await(client.listPrinters()), QStringList({ QString::fromStdString(odd), QStringLiteral("Zebra") }));
        QVERIFY(client.isConnected());
    }

    void printFrame_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tail");
        QTest::newRow("2.2 sends forceRaw") << "2.2.4"
                                            << R"("forceRaw":false,"encoding":null,"spool":null)";
        QTest::newRow("2.1 sends altPrinting after spool") << "2.1.6"
                                                           << R"("encoding":null,"spool":null,"altPrinting":false)";
        QTest::newRow("1.9 is older too") << "1.9.12"
                                          << R"("encoding":null,"spool":null,"altPrinting":false)";
        QTest::newRow("2.10 is newer") << "2.10.0"
                                       << R"("forceRaw":false,"encoding":null,"spool":null)";
    }
    void printFrame()
    {
        QFETCH(QString, version);
        QFETCH(QString, tail);
        m_standIn->setVersion(version);
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        m_standIn->clearFrames();

        lumbra::badge::PrinterSettings settings;
        settings.labelWidth = 62;
        settings.labelHeight = 29;
        settings.copies = 2;
        // Quotes, blanks, shell characters and non-ASCII travel as JSON text, nothing else.
        const QString printer = QStringLiteral("QL \"front\" $(rm -rf ~); Ü");
        await(client.print(printer, lumbra::printing::qzPrintOptions(settings),
            lumbra::printing::qzPrintData(QStringLiteral("JVBERi0xLjQK+/8="))));
        const QStringList frames = m_standIn->frameTexts();
        QCOMPARE(frames.size(), 1);
        const QString frame = frames.first();
        const ordered_json message = parsed(frame);
        const QString params
            = QStringLiteral("{\"printer\":{\"name\":\"QL \\\"front\\\" $(rm -rf ~); Ü\"},\"options\":{\"bounds\":null,"
                             R"("colorType":"color","copies":2,"density":23.62204724409449,"duplex":false,)"
                             R"("fallbackDensity":23.62204724409449,"interpolation":"bicubic","jobName":null,)"
                             R"("legacy":false,"margins":0,"orientation":null,"paperThickness":null,)"
                             R"("printerTray":null,"rasterize":true,"rotation":0,"scaleContent":true,)"
                             R"("size":{"width":62,"height":29},"units":"mm",%1},"data":[{"type":"pixel",)"
                             R"("format":"pdf","flavor":"base64","data":"JVBERi0xLjQK+/8="}]})")
                  .arg(tail);
        QCOMPARE(frame.left(frame.indexOf(QLatin1String(",\"signature\""))),
            QStringLiteral(R"({"call":"print","params":%1)").arg(params));
        QCOMPARE(keysOf(frame),
            QStringList({ "call", "params", "signature", "timestamp", "uid", "position", "signAlgorithm" }));
        const QByteArray hashed = QStringLiteral(R"({"call":"print","params":%1,"timestamp":%2})")
                                      .arg(params)
                                      .arg(message.at("timestamp").get<qint64>())
                                      .toUtf8();
        QVERIFY(lumbra::test::verifySha512(m_keys.certificatePem,
            QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex(),
            QByteArray::fromBase64(field(frame, "signature").toLatin1())));
        QCOMPARE(m_standIn->acceptedJobs().size(), 1);
        QCOMPARE(m_standIn->acceptedJobs().first().printer, printer);
        QCOMPARE(m_standIn->violations(), QStringList());
    }

    // QZ Tray reads one text frame per message; a badge with a large photo is about a megabyte.
    void largePrintGoesInOneFrame()
    {
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        m_standIn->clearFrames();
        const QString pdf = QString::fromLatin1(QByteArray(1536 * 1024, '\x5a').toBase64());
        lumbra::badge::PrinterSettings settings;
        await(client.print(
            QStringLiteral("Fine"), lumbra::printing::qzPrintOptions(settings), lumbra::printing::qzPrintData(pdf)));
        const auto frames = m_standIn->frames();
        QCOMPARE(frames.size(), 1);
        QVERIFY(frames.first().text.size() > 2 * 1024 * 1024);
        QCOMPARE(frames.first().fragments, 1);
        QCOMPARE(m_standIn->acceptedJobs().size(), 1);
        QCOMPARE(m_standIn->acceptedJobs().first().data, pdf);
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("below");
        QTest::newRow("2.1.9") << "2.1.9" << true;
        QTest::newRow("2.2") << "2.2" << false;
        QTest::newRow("2.2.0-rc1") << "2.2.0-rc1" << false;
        QTest::newRow("2.1.0-rc1") << "2.1.0-rc1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("3.0") << "3.0" << false;
        QTest::newRow("10.0") << "10.0" << false;
        QTest::newRow("1.99") << "1.99" << true;
    }
    void versionComparison()
    {
        QFETCH(QString, version);
        QFETCH(bool, below);
        QCOMPARE(lumbra::printing::qzVersionBelow(version, 2, 2), below);
    }

    void errorReplyKeepsConnection()
    {
        m_standIn->failPrinter(QStringLiteral("Broken"), QStringLiteral("Printer Broken not found"));
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        const auto refused = delivery();
        QCOMPARE(
            await(printOutcome(client, QStringLiteral("Broken"), refused)), QStringLiteral("Printer Broken not found"));
        QCOMPARE(*refused, QzDelivery::Answered);
        QVERIFY(client.isConnected());
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QString());
        QCOMPARE(m_standIn->connectionCount(), 1);
    }

    void unknownUidIsIgnored()
    {
        m_standIn->setPrintDelay(150ms);
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        auto print = start(printOutcome(client, QStringLiteral("Fine")));
        QVERIFY(waitFor([&] { return m_standIn->frameTexts().size() == 3; }));
        m_standIn->sendToClients(QStringLiteral(R"({"uid":"zzzzzz","error":"not yours"})"));
        m_standIn->sendToClients(QStringLiteral(R"({"uid":42,"result":true})"));
        QCOMPARE(await(std::move(print)), QString());
        QVERIFY(client.isConnected());
        QCOMPARE(m_standIn->acceptedJobs().size(), 1);
    }

    void eventMessageIsIgnored()
    {
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        m_standIn->sendToClients(QStringLiteral(R"({"type":"PRINTER","event":{"status":"OK"}})"));
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QString());
        QCOMPARE(m_standIn->clientCloses().size(), 0);
    }

    void incompatibleMessageCloses_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("no uid, no type") << R"({"result":"hello"})";
        QTest::newRow("not JSON") << "garbage <html>";
        QTest::newRow("JSON but not an object") << "[1,2,3]";
        // Copying or writing out values nested this deep would overflow the stack.
        const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
        QTest::newRow("reply nested too deep") << QStringLiteral(R"({"uid":"UID","result":%1})").arg(deep);
        QTest::newRow("error nested too deep") << QStringLiteral(R"({"uid":"UID","error":%1})").arg(deep);
    }
    void incompatibleMessageCloses()
    {
        QFETCH(QString, frame);
        m_standIn->setPrintDelay(2000ms);
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        auto print = start(printOutcome(client, QStringLiteral("Fine")));
        QVERIFY(waitFor([&] { return m_standIn->frameTexts().size() == 3; }));
        // A reply to the pending print, where the row asks for one.
        frame.replace(
            QLatin1String("\"UID\""), QStringLiteral("\"%1\"").arg(field(m_standIn->frameTexts().at(2), "uid")));
        m_standIn->sendToClients(frame);
        QCOMPARE(await(std::move(print)), QStringLiteral("Connection closed before response received"));
        QVERIFY(!client.isConnected());
        QVERIFY(waitFor([&] { return !m_standIn->clientCloses().isEmpty(); }));
        QCOMPARE(m_standIn->clientCloses().first(),
            qMakePair(4003, QStringLiteral("Connected to incompatible QZ Tray version")));
    }

    // Whether QZ Tray took the job before it closed, the client cannot tell: the job went out unanswered.
    void dropDuringPrintThenReconnect_data()
    {
        QTest::addColumn<QzStandIn::PrintDrop>("drop");
        QTest::addColumn<int>("printed");
        QTest::newRow("before the job was taken") << QzStandIn::PrintDrop::BeforeTaking << 0;
        QTest::newRow("after the job was taken") << QzStandIn::PrintDrop::AfterTaking << 1;
    }
    void dropDuringPrintThenReconnect()
    {
        QFETCH(QzStandIn::PrintDrop, drop);
        QFETCH(int, printed);
        QzClient client(config());
        QVERIFY(await(client.ensureConnection()));
        m_standIn->setDropOnPrint(drop);
        const auto dropped = delivery();
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"), dropped)),
            QStringLiteral("Connection closed before response received"));
        QCOMPARE(*dropped, QzDelivery::Sent);
        QCOMPARE(m_standIn->acceptedJobs().size(), printed);
        QVERIFY(!client.isConnected());
        // No automatic reconnect: a request while closed fails at once, and nothing reaches the peer.
        const int framesBefore = int(m_standIn->frameTexts().size());
        const auto unsent = delivery();
        QCOMPARE(
            await(printOutcome(client, QStringLiteral("Fine"), unsent)), QStringLiteral("QZ Tray is not connected"));
        QCOMPARE(*unsent, QzDelivery::NotSent);
        QCOMPARE(m_standIn->frameTexts().size(), framesBefore);
        QCOMPARE(m_standIn->connectionCount(), 1);
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(m_standIn->connectionCount(), 2);
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QString());
    }

    // A QZ Tray that takes the socket and then says nothing ends the attempt within its bound, for
    // every caller waiting on it, and leaves no socket behind; the next need connects anew.
    void silentHandshakeIsBounded_data()
    {
        QTest::addColumn<QzStandIn::Stage>("stage");
        QTest::addColumn<int>("frames"); // that reached the stand-in
        QTest::newRow("WebSocket opening unanswered") << QzStandIn::Stage::Upgrade << 0;
        QTest::newRow("getVersion unanswered") << QzStandIn::Stage::Version << 1;
        QTest::newRow("certificate unanswered") << QzStandIn::Stage::Certificate << 2;
    }
    void silentHandshakeIsBounded()
    {
        QFETCH(QzStandIn::Stage, stage);
        QFETCH(int, frames);
        m_standIn->setMuteAt(stage);
        QzConfig config = this->config();
        config.handshakeTimeout = 1000ms;
        QzClient client(config);
        ConsoleLog log;
        QElapsedTimer clock;
        clock.start();
        auto first = start(client.ensureConnection());
        auto second = start(client.ensureConnection());
        auto print = start(printOutcome(client, QStringLiteral("Fine")));
        QCOMPARE(await(std::move(first)), false);
        QCOMPARE(await(std::move(second)), false);
        QCOMPARE(await(std::move(print)), QStringLiteral("QZ Tray is not connected"));
        // Well short of the default bound: the configured one ended it, and the silence was not retried.
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_standIn->connectionCount(), 1);
        QCOMPARE(m_standIn->frameTexts().size(), frames);
        QCOMPARE(log.texts(QtWarningMsg), QStringList { QStringLiteral("QZ Tray not available: ") + silentText });
        QVERIFY(!client.isConnected());
        QVERIFY(!client.isConnecting());
        QVERIFY(waitFor([&] { return m_standIn->openConnections() == 0; }));

        m_standIn->setMuteAt(QzStandIn::Stage::None);
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(m_standIn->connectionCount(), 2);
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QString());
    }

    // Past its bound an unanswered call fails, and so does every other call on that connection,
    // which is closed; the next connection is a new one.
    void silentCallGivesUpTheConnection()
    {
        m_standIn->setMuteAt(QzStandIn::Stage::Print);
        QzConfig config = this->config();
        config.callTimeout = 1000ms;
        QzClient client(config);
        ConsoleLog log;
        QVERIFY(await(client.ensureConnection()));
        const auto first = delivery();
        const auto second = delivery();
        auto firstPrint = start(printOutcome(client, QStringLiteral("A"), first));
        auto secondPrint = start(printOutcome(client, QStringLiteral("B"), second));
        QCOMPARE(await(std::move(firstPrint)), silentText);
        QCOMPARE(await(std::move(secondPrint)), silentText);
        // Both went out and were never answered: either may have printed.
        QCOMPARE(*first, QzDelivery::Sent);
        QCOMPARE(*second, QzDelivery::Sent);
        QVERIFY(!client.isConnected());
        QVERIFY(waitFor([&] { return m_standIn->openConnections() == 0; }));
        QVERIFY(m_standIn->acceptedJobs().isEmpty());

        m_standIn->setMuteAt(QzStandIn::Stage::None);
        QCOMPARE(await(client.listPrinters()).size(), 2);
        QCOMPARE(await(printOutcome(client, QStringLiteral("A"))), QString());
        QCOMPARE(m_standIn->connectionCount(), 2);
        QCOMPARE(log.texts(QtWarningMsg), QStringList());
    }

    void signingFailure_data()
    {
        QTest::addColumn<QString>("keyFile");
        QTest::newRow("missing key file") << "absent.pem";
        QTest::newRow("text that is not a key") << "garbage.pem";
        QTest::newRow("a certificate instead of a key") << "certificate";
        QTest::newRow("no key configured") << "";
    }
    void signingFailure()
    {
        QFETCH(QString, keyFile);
        QzConfig config = this->config();
        if (keyFile == QLatin1String("certificate"))
            config.signingKeyPath = m_keys.certificatePath;
        else if (keyFile == QLatin1String("garbage.pem"))
            config.signingKeyPath
                = writeFile(keyFile, "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n");
        else if (keyFile.isEmpty())
            config.signingKeyPath.clear();
        else
            config.signingKeyPath = QDir(m_dir.path()).filePath(keyFile);
        QzClient client(config);
        ConsoleLog log;
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QStringLiteral("Failed to sign request"));
        QCOMPARE(await(client.listPrinters()), QStringList());
        QVERIFY(client.isConnected());
        // Neither signed request left the program.
        QCOMPARE(m_standIn->frameTexts().size(), 2);
        const QStringList errors = log.texts(QtCriticalMsg);
        QCOMPARE(errors.size(), 3);
        QVERIFY(errors.at(0).startsWith(QLatin1String("QZ signing failed: ")));
        QVERIFY(errors.at(1).startsWith(QLatin1String("QZ signing failed: ")));
        QCOMPARE(errors.at(2), QStringLiteral("Failed to list printers: Failed to sign request"));
        for (const QString &text : log.all())
            QVERIFY2(!text.contains(QLatin1String("-----BEGIN")) && !text.contains(QLatin1String("bm90IGEga2V5")),
                qPrintable(text));
    }

    // A signing key that every user may read is named on the console, once for the run; one that
    // only its owner or group may read is not.
    void keyReadableByOthersWarnsOnce()
    {
        QFile key(m_keys.keyPath);
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QString groupKey = writeFile("group-key.pem", key.readAll());
        QVERIFY(QFile::setPermissions(groupKey, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QString openKey = QDir(m_dir.path()).filePath("open-key.pem");
        QVERIFY(QFile::copy(groupKey, openKey));
        QVERIFY(QFile::setPermissions(openKey, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        ConsoleLog log;
        for (const QString &path : { groupKey, openKey, openKey }) {
            QzConfig config = this->config();
            config.signingKeyPath = path;
            QzClient client(config);
            QVERIFY(await(client.ensureConnection()));
            QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QString());
        }
        QCOMPARE(log.texts(QtWarningMsg),
            QStringList { "The QZ Tray signing key is readable by every user of this machine: " + openKey });
    }

    // The key and certificate files are refused as unreadable, never waited on or read without end.
    void specialOrHugePemFiles_data() { lumbra::test::addHostileFileRows(); }
    void specialOrHugePemFiles()
    {
        QFETCH(QString, kind);
        QzConfig config = this->config();
        config.signingKeyPath = QDir(m_dir.path()).filePath(QStringLiteral("hostile-key.pem"));
        config.certificatePath = QDir(m_dir.path()).filePath(QStringLiteral("hostile-certificate.pem"));
        lumbra::test::makeHostileFile(config.signingKeyPath, kind);
        lumbra::test::makeHostileFile(config.certificatePath, kind);
        m_standIn->setTrustedCertificate(m_keys.certificatePem);
        QzClient client(config);
        ConsoleLog log;
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(await(printOutcome(client, QStringLiteral("Fine"))), QStringLiteral("Failed to sign request"));
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QLatin1String("Failed to get certificate: Cannot read ")),
            qPrintable(warnings.first()));
        const QStringList errors = log.texts(QtCriticalMsg);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QLatin1String("QZ signing failed: Cannot read signing key ")),
            qPrintable(errors.first()));
    }

    void missingCertificateSendsNull()
    {
        QzConfig config = this->config();
        config.certificatePath = QDir(m_dir.path()).filePath(QStringLiteral("no-such-certificate.pem"));
        m_standIn->setTrustedCertificate(m_keys.certificatePem);
        QzClient client(config);
        ConsoleLog log;
        QVERIFY(await(client.ensureConnection()));
        const QStringList warnings = log.texts(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QLatin1String("Failed to get certificate: ")));
        QVERIFY(parsed(m_standIn->frameTexts().at(1)).at("certificate").is_null());
        // What QZ Tray makes of an unknown application is its decision; this one still checks signatures.
        QCOMPARE(await(client.listPrinters()).size(), 2);
        QCOMPARE(m_standIn->violations(), QStringList());
    }

    void certificateFileThatIsNotUtf8()
    {
        QzConfig config = this->config();
        config.certificatePath = writeFile(QStringLiteral("latin1.pem"),
            "-----BEGIN CERTIFICATE-----\nGr\xfc\xdf \xff\xfe\n-----END CERTIFICATE-----\n");
        m_standIn->setTrustedCertificate(m_keys.certificatePem);
        QzClient client(config);
        QVERIFY(await(client.ensureConnection()));
        QVERIFY(parsed(m_standIn->frameTexts().at(1)).at("certificate").is_string());
        QCOMPARE(await(client.listPrinters()).size(), 2);
        QVERIFY(await(client.ensureConnection()));
        QCOMPARE(m_standIn->connectionCount(), 1);
    }

    void refusedCertificateFailsEveryTry()
    {
        m_standIn->setCertificateError(QStringLiteral("Untrusted certificate"));
        QzClient client(config());
        ConsoleLog log;
        QCOMPARE(await(client.ensureConnection()), false);
        QCOMPARE(m_standIn->connectionCount(), 3);
        QCOMPARE(
            log.texts(QtWarningMsg), QStringList { QStringLiteral("QZ Tray not available: Untrusted certificate") });
        QCOMPARE(await(client.listPrinters()), QStringList());
    }

    void keepAlivePings()
    {
        QzConfig config = this->config();
        config.keepAliveInterval = 40ms;
        QzClient client(config);
        QVERIFY(await(client.ensureConnection()));
        QVERIFY(waitFor([&] { return m_standIn->frameTexts().count(QStringLiteral("ping")) >= 2; }));
        QCOMPARE(m_standIn->violations(), QStringList());
    }

    void printDuringHandshakeWaitsForIt()
    {
        QzClient client(config());
        auto connecting = start(client.ensureConnection());
        auto print = start(printOutcome(client, QStringLiteral("Fine")));
        QCOMPARE(await(std::move(print)), QString());
        QVERIFY(await(std::move(connecting)));
        const QStringList frames = m_standIn->frameTexts();
        QCOMPARE(frames.size(), 3);
        QCOMPARE(field(frames.at(0), "call"), QStringLiteral("getVersion"));
        QVERIFY(parsed(frames.at(1)).contains("certificate"));
        QCOMPARE(field(frames.at(2), "call"), QStringLiteral("print"));
        QCOMPARE(m_standIn->violations(), QStringList());
    }

    void notConnectedFailsAtOnce()
    {
        QzClient client(config());
        const auto unsent = delivery();
        QCOMPARE(
            await(printOutcome(client, QStringLiteral("Fine"), unsent)), QStringLiteral("QZ Tray is not connected"));
        QCOMPARE(*unsent, QzDelivery::NotSent);
        QCOMPARE(m_standIn->connectionCount(), 0);
    }
};

QTEST_MAIN(TestQzClient)
#include "tst_qzclient.moc"
