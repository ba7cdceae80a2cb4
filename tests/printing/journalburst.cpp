// Prints a burst of badges through the journal on one QZ Tray printer and ends when all are done;
// the journal test kills it midway. Each badge's data is the Base64 of "badge N", its name "Badge N".
// Arguments: port certificate key journal first count
#include "native/detach.h"
#include "printing/journaledprint.h"
#include "printing/qzclient.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace lumbra;

namespace {

QCoro::Task<> printOne(int number, storage::PrintJournal &journal, printing::PrintDispatcher &dispatcher, int *left)
{
    storage::JournalRecord draft;
    draft.appId = QStringLiteral("burst");
    draft.eventId = QStringLiteral("1");
    draft.participantId = QString::number(number);
    draft.name = QStringLiteral("Badge %1").arg(number);
    draft.source = storage::PrintSource::Scan;
    printing::PdfMaker makePdf = [number]() -> QCoro::Task<QString> {
        co_return QString::fromLatin1(QStringLiteral("badge %1").arg(number).toLatin1().toBase64());
    };
    badge::PrinterSettings printer;
    printer.printerNames = { QStringLiteral("Door") };
    co_await printing::printJournaled(draft, makePdf, printer, journal, dispatcher);
    if (--*left == 0)
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fputs("usage: journal-burst port certificate key journal first count\n", stderr);
        return 2;
    }
    printing::QzConfig config;
    config.hostNames = { QStringLiteral("localhost") };
    config.ports = { quint16(args.at(1).toUInt()) };
    config.certificatePath = args.at(2);
    config.signingKeyPath = args.at(3);
    printing::QzClient client(config);
    printing::PrintDispatcher dispatcher(client);
    storage::PrintJournal journal(args.at(4));
    const int first = args.at(5).toInt();
    int left = args.at(6).toInt();
    const int count = left;
    // Scans arrive a few milliseconds apart and overlap.
    for (int i = 0; i < count; ++i)
        QTimer::singleShot(
            i * 3, &app, [&, number = first + i] { detach(printOne(number, journal, dispatcher, &left)); });
    return app.exec();
}
