#include "native/detach.h"
#include "printing/renderqueue.h"
#include "storage/appstate.h"
#include "support/async.h"
#include "support/images.h"
#include "support/qzstandin.h"
#include "support/temphome.h"
#include "ui/participants/printentry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace lumbra;

namespace {

// Pipes the decoded PDF through pdftotext, the two dashes standing for stdin and stdout.
// simplified() turns line breaks and runs of spaces into single spaces, so a search does not
// depend on the layout. If the program is absent, the text is empty and the caller's check fails.
QString pdfText(const QString &base64)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { QStringLiteral("-"), QStringLiteral("-") });
    pdftotext.write(QByteArray::fromBase64(base64.toLatin1()));
    // Closing the channel marks the end of the input; without it pdftotext would go on waiting for
    // more.
    pdftotext.closeWriteChannel();
    pdftotext.waitForFinished(10000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
}

// A PNG of noise, which does not compress: a badge that carries it takes far longer to make and send.
QString noiseLogo(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed seed gives the same picture, and so the same weight of badge, on each run.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 keeps a pixel in 32 bits, so a scan line can be written as quint32 values
        // with the top byte set to 0xff.
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(test::encoded(image, "PNG").toBase64());
}

} // namespace

class TestPrintEntry : public QObject {
    Q_OBJECT

    QTemporaryDir m_keysDir;
    test::QzTestKeys m_keys;
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::QzStandIn> m_qz;
    std::unique_ptr<storage::AppState> m_state;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keysDir.isValid());
        m_keys = test::makeQzTestKeys(m_keysDir.path());
        m_home = std::make_unique<test::TempHome>();
        m_qz = std::make_unique<test::QzStandIn>();
        // Listening comes first because port() is written into the installation file below.
        QVERIFY(m_qz->listen());
        m_qz->setPrinters(nlohmann::ordered_json::array({ "Door 1" }));
        // The shared QZ Tray connection reads the installation once for the process.
        const QJsonObject installation { { "qzHostNames", QJsonArray { "localhost" } },
            { "qzPorts", QJsonArray { m_qz->port() } }, { "qzCertificate", m_keys.certificatePath },
            { "qzSigningKey", m_keys.keyPath } };
        const QString file = m_home->path() + QStringLiteral("/installation.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(installation).toJson());
        // Closed here so that the whole JSON is on disk before anything reads the file.
        out.close();
        m_home->setEnv("LUMBRA_INSTALLATION", file.toUtf8());

        m_state = std::make_unique<storage::AppState>();
        badge::BadgeSettings settings = badge::DEFAULT_BADGE_SETTINGS;
        settings.printer.printerNames = QStringList { "Door 1" };
        m_state->setBadgeSettings(settings);
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_qz.reset();
    }

    // Many prints asked for at once, some badges far heavier than others: each is printed once, in
    // the order asked for, and QZ Tray never holds more unanswered jobs than the queue's limit.
    void manyPrintsAtOnceArriveInOrder()
    {
        const int limit = printing::RenderQueue::shared().limit();
        // Three times the limit makes the queue hold badges back: a limit of 2 gives max(12, 6) =
        // 12 badges, a limit of 5 gives 15.
        const int badges = std::max(12, 3 * limit);
        m_qz->setPrintDelay(std::chrono::milliseconds(20));
        int sent = 0;
        int mostWaiting = 0;
        // Declared after the counters, so it is destroyed before them and ends the connection
        // whose lambda refers to them.
        QObject scope;
        connect(m_qz.get(), &test::QzStandIn::printReceived, &scope, [&] {
            ++sent;
            // Received less accepted is what still waits for an answer: with 5 received and 3
            // accepted, 2 are waiting.
            mostWaiting = std::max(mostWaiting, sent - int(m_qz->acceptedJobs().size()));
        });
        const QString heavy = noiseLogo(700);
        // Jobs accepted earlier stay in the list, so this test looks only at those from here on.
        const qsizetype before = m_qz->acceptedJobs().size();
        for (int i = 0; i < badges; ++i) {
            ui::BadgeSubject subject;
            // Two digits with a leading zero keep one name from being part of another: "Holder1"
            // would also be found in "Holder10".
            subject.participant = QJsonObject { { "id", i + 1 }, { "firstName", QStringLiteral("Ada") },
                { "lastName", QStringLiteral("Holder%1").arg(i, 2, 10, QLatin1Char('0')) } };
            subject.event = QJsonObject { { "id", 1 }, { "name", QStringLiteral("Door Test") } };
            // Badges 0, 3, 6 and so on are heavy, each followed by two light ones that would
            // overtake it if order were not kept.
            if (i % 3 == 0)
                subject.logo = heavy;
            // Not awaited, so the loop asks for the next badge without waiting for this one to be
            // printed.
            detach(ui::printBadge(subject, *m_state, storage::JournalRecord {}));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_qz->acceptedJobs().size(), before + badges, 30000);
        const QList<test::QzStandIn::Job> jobs = m_qz->acceptedJobs().mid(before);
        for (int i = 0; i < badges; ++i)
            QVERIFY2(pdfText(jobs.at(i).data).contains(QStringLiteral("Holder%1").arg(i, 2, 10, QLatin1Char('0'))),
                qPrintable(QStringLiteral("job %1: %2").arg(i).arg(pdfText(jobs.at(i).data))));
        QCOMPARE_LE(mostWaiting, limit);
        QCOMPARE(printing::RenderQueue::shared().rendering(), 0);
        // A badge leaves dispatch once its outcome is journaled, just after QZ Tray took it.
        QTRY_COMPARE(printing::RenderQueue::shared().dispatching(), 0);
        m_qz->setPrintDelay(std::chrono::milliseconds(0));
    }
};

QTEST_GUILESS_MAIN(TestPrintEntry)
#include "tst_printentry.moc"
