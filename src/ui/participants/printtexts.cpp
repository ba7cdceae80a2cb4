/*
 * Turns print records and marks into the words shown to the user. The smaller functions put a
 * single time, printer, source or outcome into text, and outcomeWithReason, describePrints and
 * printAgainQuestion join such pieces into longer ones. Nothing is kept between calls: the
 * translator and the current time come from the caller, so a text has to be built again when the
 * language or the day changes.
 */
#include "ui/participants/printtexts.h"

#include "ui/participants/tickettypefilter.h"

namespace lumbra::ui {

using storage::PrintOutcome;
using storage::PrintSource;

QString printTimeText(qint64 timeMs, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeMs).toLocalTime();
    // `now` may be in any time zone, as it is converted before the days are compared. A print at
    // 23:58 looked at five minutes later already shows its date.
    if (at.date() == now.toLocalTime().date())
        return at.toString(QStringLiteral("HH:mm"));
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString printerText(PrintOutcome outcome, const QStringList &printedOn, const Translator &tr)
{
    if (outcome == PrintOutcome::Viewer)
        return tr(QStringLiteral("prints.viewer"));
    return printedOn.join(QStringLiteral(", "));
}

QString sourceText(PrintSource source, const Translator &tr)
{
    switch (source) {
    case PrintSource::List:
        return tr(QStringLiteral("prints.sourceList"));
    case PrintSource::Panel:
        return tr(QStringLiteral("prints.sourcePanel"));
    case PrintSource::Custom:
        return tr(QStringLiteral("prints.sourceCustom"));
    case PrintSource::Scan:
        return tr(QStringLiteral("prints.sourceScan"));
    case PrintSource::Reprint:
        return tr(QStringLiteral("prints.sourceReprint"));
    case PrintSource::Bulk:
        return tr(QStringLiteral("prints.sourceBulk"));
    }
    return {};
}

QString outcomeText(PrintOutcome outcome, const Translator &tr)
{
    // Without a default case a compiler can warn when a new outcome is added but not handled here.
    switch (outcome) {
    case PrintOutcome::Pending:
        return tr(QStringLiteral("prints.outcomePending"));
    case PrintOutcome::Sent:
        return tr(QStringLiteral("prints.outcomeSent"));
    case PrintOutcome::Viewer:
        return tr(QStringLiteral("prints.viewer"));
    case PrintOutcome::Failed:
        return tr(QStringLiteral("prints.outcomeFailed"));
    case PrintOutcome::Unknown:
        return tr(QStringLiteral("prints.outcomeUnknown"));
    case PrintOutcome::Skipped:
        return tr(QStringLiteral("prints.outcomeSkipped"));
    }
    return {};
}

QString outcomeWithReason(const storage::JournalRecord &record, const Translator &tr)
{
    QString reason;
    // Only failed and skipped records give a reason; an error text on any other outcome is not
    // shown. For a skipped record the error may hold a fixed marker, which is translated, while
    // other text is shown as it is.
    if (record.outcome == PrintOutcome::Failed)
        reason = record.error;
    else if (record.outcome == PrintOutcome::Skipped)
        reason = record.error == QLatin1String(SKIPPED_TICKET_TYPE) ? tr(QStringLiteral("prints.skippedTicketType"))
                                                                    : record.error;
    // Keeps a missing reason from leaving a colon with nothing after it.
    if (reason.isEmpty())
        return outcomeText(record.outcome, tr);
    return outcomeText(record.outcome, tr) + QStringLiteral(": ") + reason;
}

QString describePrints(const PrintMark &mark, const QDateTime &now, const Translator &tr)
{
    QStringList lines;
    for (const MarkedPrint &print : mark.prints) {
        if (print.outcome == PrintOutcome::Pending)
            continue;
        // A success is told by where it came out, as in "09:31 · Door 1" followed by the source.
        // Otherwise the outcome takes the printer's place, without the error, which a MarkedPrint
        // does not carry. Skipped prints are listed too, although lastOutcome passes over them.
        const QString where = isSuccess(print.outcome) ? printerText(print.outcome, print.printedOn, tr)
                                                       : outcomeText(print.outcome, tr);
        lines.append(QStringList { printTimeText(print.timeMs, now), where, sourceText(print.source, tr) }.join(
            QStringLiteral(" · ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString printAgainQuestion(const PrintMark &mark, const QDateTime &now, const Translator &tr)
{
    const std::optional<MarkedPrint> last = mark.lastSuccess();
    // An empty text means there is no successful print to ask about.
    if (!last)
        return {};
    return tr(QStringLiteral("prints.againQuestion"),
        { { QStringLiteral("time"), printTimeText(last->timeMs, now) },
            { QStringLiteral("printer"), printerText(last->outcome, last->printedOn, tr) } });
}

} // namespace lumbra::ui
