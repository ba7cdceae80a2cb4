/*
 * Reads the certificate file on a worker thread and gives its text to the awaiting coroutine.
 */
#include "ui/wizard/certificatefile.h"

#include "native/error.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent>

namespace lumbra::ui {

namespace {

// Carries either the text or the reason for failure; the coroutine turns the latter into an Error.
struct FileText {
    QString text;
    QString error;
};

FileText readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()) };
    return { QString::fromUtf8(file.readAll()), {} };
}

} // namespace

QCoro::Task<QString> readCertificateText(const Installation &installation)
{
    // Taken before the wait, so `installation` is not used after it.
    const QString path = installation.qzCertificatePath();
    const FileText file = co_await QtConcurrent::run(readText, path);
    if (!file.error.isEmpty())
        throw Error(file.error);
    co_return file.text;
}

} // namespace lumbra::ui
