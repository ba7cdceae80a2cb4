#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumbra::native {

// Queue names from the output of "lpstat -e": one a line, trimmed, empty lines dropped, in order.
QStringList parseQueueNames(const QByteArray &lpstatOutput);

// Whether the output of "lpstat -l -p <queue>" has a "Description:" line whose text, trimmed,
// equals name exactly. Every line is looked at, so a later match still counts.
bool hasDescription(const QByteArray &longStatus, const QString &name);

// The CUPS queue for a configured printer name: the name itself when it is a queue, else the first
// queue (in lpstat's order) with that description. Runs lpstat and blocks: call it on a worker.
// Throws Error "Failed to run lpstat: ..." or "No CUPS queue found for printer \"<name>\"".
QString resolve_cups_queue(const QString &printerName);

// The arguments of the lp command that submits one badge file to a queue.
QStringList lpArguments(
    const QString &queue, quint32 widthMm, quint32 heightMm, quint32 copies, const QString &filePath);

} // namespace lumbra::native
