/*
 * Turns journal records into one CSV text, with a row for each record in the order given.
 * journalCsv collects a row's cells as plain texts and passes each through csvCell before joining
 * them, so a comma inside a name cannot shift the columns.
 */
#include "storage/journalcsv.h"

#include <QDateTime>
#include <QStringList>

namespace lumbra::storage {

QString csvCell(const QString &text)
{
    QString cell = text;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // Tested before quoting, while the first character is still the text's own: =A,B first becomes
    // '=A,B and is then quoted for its comma.
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()))
        cell.prepend(QLatin1Char('\''));
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n'))
        || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1String("\""), QLatin1String("\"\""));
        cell = QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QString csvTime(qint64 timeMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime();
    // Qt writes local time without an offset. Converting to a fixed offset makes toString append
    // it.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray journalCsv(const QList<JournalRecord> &records)
{
    const QStringList header = { QStringLiteral("time"), QStringLiteral("name"), QStringLiteral("source"),
        QStringLiteral("outcome"), QStringLiteral("printed on"), QStringLiteral("printers tried"),
        QStringLiteral("copies"), QStringLiteral("error"), QStringLiteral("ticket"), QStringLiteral("participant"),
        QStringLiteral("event"), QStringLiteral("id") };
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const JournalRecord &record : records) {
        QStringList tried;
        for (const JournalPrinterTry &attempt : record.tries)
            tried.append(QStringLiteral("%1 (%2, %3)").arg(attempt.printer, attempt.road, attempt.outcome));
        // Must keep the order and number of the header's columns. An absent ticket gives an empty
        // cell.
        const QStringList cells = { csvTime(record.timeMs), record.name, printSourceText(record.source),
            printOutcomeText(record.outcome), record.printedOn.join(QStringLiteral("; ")),
            tried.join(QStringLiteral("; ")), QString::number(record.copies), record.error,
            record.ticketId.value_or(QString()), record.participantId, record.eventId, record.id };
        QStringList escaped;
        for (const QString &cell : cells)
            escaped.append(csvCell(cell));
        out += escaped.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace lumbra::storage
