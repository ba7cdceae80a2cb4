// The world outside the program for the burst benchmark, as a process of its own so that only the
// program's memory is measured: the demo platform and a QZ Tray stand-in that checks signatures.
//
//   burst-world CERTIFICATE_PEM
//
// Prints "platform ORIGIN" and "qz PORT" once both listen, then "job" for every print job accepted.
// A line "burst N" on standard input scans N tickets of the large event that were not scanned
// before and makes the next tickets reply carry all of them, newest first (the platform itself
// answers 50 at most); it answers "scanned N". A line "delay MS" makes QZ Tray take that long over
// each job from then on, as a real one does while it spools; it answers "delay MS".

#include "demo-platform/demoplatform.h"
#include "support/qzstandin.h"

#include "records/records.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace lumbra;

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The body of a tickets reply with `count` tickets scanned now, newest first.
QByteArray scanBurst(demo::DemoPlatform &platform, int count)
{
    const demo::DemoData &data = platform.data();
    const QString eventId = data.largeEventId;
    QList<QJsonObject> scanned;
    for (const QJsonValue &value : data.participants.value(eventId)) {
        const QJsonObject participant = value.toObject();
        for (const QJsonObject &ticket : records::participantTickets(participant)) {
            if (scanned.size() == count)
                break;
            if (records::isRevoked(ticket) || records::isScanned(ticket))
                continue;
            std::optional<QJsonObject> done = platform.scanTicket(records::idText(ticket.value("id")));
            if (!done)
                continue;
            done->insert(QStringLiteral("holderId"), participant.value(QStringLiteral("id")));
            scanned.append(*done);
        }
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray reply;
    for (qsizetype i = scanned.size() - 1; i >= 0; --i) {
        QJsonObject ticket = scanned.at(i);
        ticket.insert(QStringLiteral("scannedAt"), now.addMSecs(i).toString(Qt::ISODateWithMs));
        reply.append(ticket);
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: burst-world CERTIFICATE_PEM\n");
        return 2;
    }
    QFile certificate(QString::fromLocal8Bit(argv[1]));
    if (!certificate.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "burst-world: cannot read %s\n", argv[1]);
        return 2;
    }

    demo::DemoPlatform platform;
    if (platform.listen() == 0)
        return 1;
    test::QzStandIn qz;
    qz.setTrustedCertificate(certificate.readAll());
    qz.setPrinters(nlohmann::ordered_json::array({ "Door 1" }));
    if (!qz.listen())
        return 1;
    // Every job is counted and forgotten: a thousand badges kept would cost this process gigabytes.
    QObject::connect(
        &qz, &test::QzStandIn::jobAccepted, &qz,
        [&qz] {
            qz.clearFrames();
            qz.clearAcceptedJobs();
            say("job");
        },
        Qt::QueuedConnection);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("delay ")) {
                qz.setPrintDelay(std::chrono::milliseconds(line.mid(6).toInt()));
                say(line);
                continue;
            }
            if (!line.startsWith("burst "))
                continue;
            const int count = line.mid(6).toInt();
            const QByteArray body = scanBurst(platform, count);
            const QString path = QStringLiteral("/events/%1/tickets/admin/").arg(platform.data().largeEventId);
            platform.script("GET", path, demo::ScriptedReply(200, body, {}, 1));
            say("scanned " + QByteArray::number(QJsonDocument::fromJson(body).array().size()));
        }
    });

    say("platform " + platform.origin().toUtf8());
    say("qz " + QByteArray::number(qz.port()));
    return app.exec();
}
