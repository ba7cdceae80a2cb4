/*
 * Sets up one QzStandIn from the command line, connects its signals to the console and, with
 * --save-to, to a BadgeSaver, and then runs the Qt event loop. Settings and connections are made
 * before listen(), so that the first client already meets them. An accepted job goes from base64
 * text to PDF bytes to the saver, which answers later with saved or failed. The signal handler and
 * the event loop share one flag, which a timer polls. Bad arguments and unusable files end with
 * code 2, a port that cannot be opened with code 1.
 */
#include "qz-standin/printedbadges.h"
#include "support/qzstandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// A signal handler may write to this type portably; volatile makes the timer in main read it
// afresh at each tick.
volatile std::sig_atomic_t terminationAsked = 0;

void askTermination(int)
{
    // Nothing more happens here, because Qt calls, allocation and stdio are not allowed inside a
    // signal handler. The timer in main acts on the flag at its next tick.
    terminationAsked = 1;
}

} // namespace

// Listens like QZ Tray on localhost, checks every signature against the given certificate, lists the
// given printers and accepts print jobs (printing nothing, or keeping each badge as a PDF file).
// Each frame is echoed to standard output. It can also behave as a QZ Tray that hangs or drops its
// connections, to try how the program copes. On SIGTERM or SIGINT it stops taking connections, writes
// the badges it has taken and ends, as QZ Tray does when it quits.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("QZ Tray stand-in for trying Lumbra's printing"));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("port to listen on (default 8182)"),
        QStringLiteral("PORT"), QStringLiteral("8182"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
        QStringLiteral("PEM certificate whose key must sign the requests "
                       "(default: the one each client sends)"),
        QStringLiteral("FILE"));
    const QCommandLineOption printer(
        QStringLiteral("printer"), QStringLiteral("a printer to list; repeatable"), QStringLiteral("NAME"));
    const QCommandLineOption failing(
        QStringLiteral("fail"), QStringLiteral("a printer whose jobs fail; repeatable"), QStringLiteral("NAME"));
    const QCommandLineOption delay(QStringLiteral("delay"), QStringLiteral("milliseconds each job takes"),
        QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption version(QStringLiteral("qz-version"), QStringLiteral("version to report"),
        QStringLiteral("VERSION"), QStringLiteral("2.2.4"));
    const QCommandLineOption saveTo(QStringLiteral("save-to"),
        QStringLiteral("folder that keeps each accepted job's PDF, named by time, printer and badge holder"),
        QStringLiteral("DIR"));
    const QCommandLineOption mute(QStringLiteral("mute"),
        QStringLiteral("fall silent at this step of each connection: upgrade (the WebSocket opening), "
                       "version, certificate or print"),
        QStringLiteral("STEP"));
    const QCommandLineOption dropAfterPrint(QStringLiteral("drop-after-print"),
        QStringLiteral("take each job, then close its connection without answering"));
    parser.addOptions({ port, certificate, printer, failing, delay, version, saveTo, mute, dropAfterPrint });
    // Prints the help or an unknown-option error and ends the process by itself, so the code below
    // sees only known options.
    parser.process(app);

    lumbra::test::QzStandIn standIn;
    if (parser.isSet(certificate)) {
        QFile file(parser.value(certificate));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "qz-standin: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        standIn.setTrustedCertificate(file.readAll());
    }
    // Begins as an empty array, not as null, so that a run without --printer still passes a list.
    nlohmann::ordered_json printers = nlohmann::ordered_json::array();
    for (const QString &name : parser.values(printer))
        printers.push_back(name.toStdString());
    standIn.setPrinters(printers);
    for (const QString &name : parser.values(failing))
        standIn.failPrinter(name, QStringLiteral("Printer %1 is not available").arg(name));
    standIn.setPrintDelay(std::chrono::milliseconds(parser.value(delay).toInt()));
    standIn.setVersion(parser.value(version));
    if (parser.isSet(mute)) {
        using Stage = lumbra::test::QzStandIn::Stage;
        // An unknown word has to be refused before value() is called, which would otherwise return
        // a default Stage without any sign of the mistake.
        const QHash<QString, Stage> stages { { QStringLiteral("upgrade"), Stage::Upgrade },
            { QStringLiteral("version"), Stage::Version }, { QStringLiteral("certificate"), Stage::Certificate },
            { QStringLiteral("print"), Stage::Print } };
        if (!stages.contains(parser.value(mute))) {
            std::fprintf(stderr, "qz-standin: --mute takes upgrade, version, certificate or print\n");
            return 2;
        }
        standIn.setMuteAt(stages.value(parser.value(mute)));
    }
    if (parser.isSet(dropAfterPrint))
        standIn.setDropOnPrint(lumbra::test::QzStandIn::PrintDrop::AfterTaking, -1);
    // Stays null without --save-to; the termination timer takes that as having nothing to wait
    // for.
    lumbra::qzstandin::BadgeSaver *saver = nullptr;
    if (parser.isSet(saveTo)) {
        saver = new lumbra::qzstandin::BadgeSaver(parser.value(saveTo), &app);
        // Done before listening, so that a folder that cannot be made ends the program at once and
        // not at the first badge.
        if (!saver->makeFolder()) {
            std::fprintf(stderr, "qz-standin: cannot create %s\n", qPrintable(parser.value(saveTo)));
            return 2;
        }
        QObject::connect(
            &standIn, &lumbra::test::QzStandIn::jobAccepted, saver, [saver](const lumbra::test::QzStandIn::Job &job) {
                saver->save(job.printer, QByteArray::fromBase64(job.data.toLatin1()));
            });
        QObject::connect(saver, &lumbra::qzstandin::BadgeSaver::saved, [](const QString &path) {
            std::printf("qz-standin: saved %s\n", qPrintable(path));
            // Standard output is buffered in blocks when it goes to a pipe or a file; the flush
            // lets a reader see each line as it happens.
            std::fflush(stdout);
        });
        QObject::connect(saver, &lumbra::qzstandin::BadgeSaver::failed,
            [](const QString &message) { std::fprintf(stderr, "qz-standin: %s\n", qPrintable(message)); });
    }
    QObject::connect(&standIn, &lumbra::test::QzStandIn::frameReceived, [](const QString &frame) {
        // Cut by characters before the conversion to UTF-8, so that no character is split by the
        // conversion's byte count. A frame of 5000 characters prints its first 300 and "...".
        const QByteArray line = frame.left(300).toUtf8();
        std::printf("%s%s\n", line.constData(), frame.size() > 300 ? "..." : "");
        std::fflush(stdout);
    });
    if (!standIn.listen(quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "qz-standin: cannot listen on port %s\n", qPrintable(parser.value(port)));
        return 1;
    }
    std::printf("qz-standin: listening on ws://localhost:%u\n", standIn.port());
    std::fflush(stdout);
    // Until this point either signal ends the process in the default way, which loses nothing, as
    // no job can have been taken.
    std::signal(SIGTERM, askTermination);
    std::signal(SIGINT, askTermination);
    QTimer termination;
    // After the flag is set, each tick closes the door again and looks at the pending count, but
    // never blocks. With two badges still at pdftotext, the ticks return to the event loop, where
    // both processes report their end and their files are written; the next tick finds 0 and
    // quits. Waiting inside the lambda would keep those reports from arriving.
    QObject::connect(&termination, &QTimer::timeout, &app, [&standIn, &saver] {
        if (!terminationAsked)
            return;
        standIn.stopListening();
        standIn.dropConnections();
        if (!saver || saver->pending() == 0)
            QCoreApplication::quit();
    });
    termination.start(50);
    return app.exec();
}
