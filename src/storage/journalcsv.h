#pragma once

#include "storage/printjournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumbra::storage {

// One CSV cell: quoted when it holds a comma, a quote or a line break (quotes doubled). A cell that
// a spreadsheet would run as a formula (it begins with =, +, -, @, a tab or a carriage return)
// gets a leading ' first.
QString csvCell(const QString &text);
// The time of a print as local ISO 8601 with its offset, 2026-06-15T09:31:05+02:00.
QString csvTime(qint64 timeMs);
// The records as CSV: UTF-8 with a byte order mark (spreadsheets read the names right), one header
// row, CRLF line ends.
QByteArray journalCsv(const QList<JournalRecord> &records);

} // namespace lumbra::storage
