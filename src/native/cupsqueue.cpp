#include "native/cupsqueue.h"

#include "native/error.h"
#include "native/externalprogram.h"

namespace lumbra::native {

namespace {

const QString lpstat = QStringLiteral("lpstat");
const QLatin1StringView descriptionLabel("Description:");

} // namespace

QStringList parseQueueNames(const QByteArray &lpstatOutput)
{
    QStringList names;
    const QStringList lines = QString::fromUtf8(lpstatOutput).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

bool hasDescription(const QByteArray &longStatus, const QString &name)
{
    const QStringList lines = QString::fromUtf8(longStatus).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString text = line.trimmed();
        if (text.startsWith(descriptionLabel) && text.mid(descriptionLabel.size()).trimmed() == name)
            return true;
    }
    return false;
}

QString resolve_cups_queue(const QString &printerName)
{
    const ProgramRun list = runProgram(lpstat, { QStringLiteral("-e") });
    if (!list.started())
        throw Error(QStringLiteral("Failed to run lpstat: ") + *list.startError);
    if (list.timedOut)
        throw Error(QStringLiteral("lp failed: ") + timeoutText(lpstat));
    // Without a reachable server lpstat prints no names; that ends below as "no queue found".
    const QStringList queues = parseQueueNames(list.standardOutput);

    // The configured name is only ever passed on to lp once it is known to be one of the queues.
    if (queues.contains(printerName))
        return printerName;

    for (const QString &queue : queues) {
        const ProgramRun status = runProgram(lpstat, { QStringLiteral("-l"), QStringLiteral("-p"), queue });
        // A spooler that hangs on one queue would hang on the next as well.
        if (status.timedOut)
            throw Error(QStringLiteral("lp failed: ") + timeoutText(lpstat));
        if (status.started() && hasDescription(status.standardOutput, printerName))
            return queue;
    }
    throw Error(QStringLiteral("No CUPS queue found for printer \"%1\"").arg(printerName));
}

QStringList lpArguments(
    const QString &queue, quint32 widthMm, quint32 heightMm, quint32 copies, const QString &filePath)
{
    return {
        QStringLiteral("-d"),
        queue,
        QStringLiteral("-n"),
        QString::number(copies == 0 ? 1 : copies),
        QStringLiteral("-o"),
        QStringLiteral("media=Custom.%1x%2mm").arg(widthMm).arg(heightMm),
        QStringLiteral("-t"),
        QStringLiteral("Lumbra badge"),
        filePath,
    };
}

} // namespace lumbra::native
