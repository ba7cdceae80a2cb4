#pragma once

#include "storage/printjournal.h"
#include "ui/i18n.h"
#include "ui/participants/printmarks.h"

#include <QDateTime>

namespace lumbra::ui {

// The time of a print in local time: "09:31" on the day of `now`, else with its date.
QString printTimeText(qint64 timeMs, const QDateTime &now);
// Where a print came out: its printers, or the PDF viewer.
QString printerText(storage::PrintOutcome outcome, const QStringList &printedOn, const Translator &tr);
QString sourceText(storage::PrintSource source, const Translator &tr);
QString outcomeText(storage::PrintOutcome outcome, const Translator &tr);
// The outcome with its failure or the reason it was skipped: "Skipped: ticket type".
QString outcomeWithReason(const storage::JournalRecord &record, const Translator &tr);
// One line per ended print, oldest first: time, printer (or the failure), source.
QString describePrints(const PrintMark &mark, const QDateTime &now, const Translator &tr);
// "Already printed at 09:31 on Door 1. Print again?" for the last successful print.
QString printAgainQuestion(const PrintMark &mark, const QDateTime &now, const Translator &tr);

} // namespace lumbra::ui
