#include "native/nativeservices.h"

#include "native/base64.h"
#include "native/cupsqueue.h"
#include "native/error.h"
#include "native/externalprogram.h"
#include "native/identity.h"
#include "native/paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include <exception>
#include <functional>
#include <limits>

namespace lumbra::native {

namespace {

const QString desktopOpener = QStringLiteral("xdg-open");

// Native calls block on outside programs (lp may wait on a slow spooler, up to its time-out). Each
// call gets a worker of its own, without a cap, so that no call (the viewer fallback least of all)
// ever waits behind others that are stuck; idle workers are reused.
QThreadPool &workerPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::numeric_limits<int>::max());
        return p;
    }();
    return *pool;
}

// QFuture carries only QException types across threads, so the worker hands its error back itself.
// Futures and tasks are named before they are awaited: g++ 12 mishandles temporaries inside co_await.
QCoro::Task<> onWorker(std::function<void()> work)
{
    QFuture<std::exception_ptr> done = QtConcurrent::run(&workerPool(), [work = std::move(work)] {
        try {
            work();
            return std::exception_ptr();
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await done;
    if (error)
        std::rethrow_exception(error);
}

QByteArray decodePdf(const QString &pdfBase64)
{
    Base64Decoded decoded = decodeBase64(pdfBase64);
    if (!decoded.ok())
        throw Error(QStringLiteral("Base64 decode failed: ") + decoded.error);
    return std::move(decoded.bytes);
}

// A new file with a fresh random name; NewOnly so that nothing already at that path (a planted
// link, say) is ever written through. Owner-only: the badge carries names and e-mail addresses and
// the temporary folder is usually shared.
QString writeTempPdf(const QByteArray &bytes)
{
    const QString name = QStringLiteral("lumbra-badge-%1.pdf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString path = QDir(paths::tempDir()).filePath(name);
    const QString prefix = QStringLiteral("Failed to write temp PDF: ");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Error(prefix + file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        throw Error(prefix + error);
    }
    file.close();
    return path;
}

} // namespace

QCoro::Task<> print_pdf_cups(QString printerName, QString pdfBase64, quint32 widthMm, quint32 heightMm, quint32 copies)
{
    const auto work = [=] {
        const QByteArray bytes = decodePdf(pdfBase64);
        const QString queue = resolve_cups_queue(printerName);
        const QString path = writeTempPdf(bytes);
        const ProgramRun lp = runProgram(QStringLiteral("lp"), lpArguments(queue, widthMm, heightMm, copies, path));
        QFile::remove(path);
        if (!lp.started())
            throw Error(QStringLiteral("Failed to run lp: ") + *lp.startError);
        if (lp.timedOut)
            throw Error(QStringLiteral("lp failed: ") + timeoutText(QStringLiteral("lp")));
        if (!lp.succeeded())
            throw Error(QStringLiteral("lp failed: ") + QString::fromUtf8(lp.standardError).trimmed());
    };
    QCoro::Task<> done = onWorker(work);
    co_await std::move(done);
}

QCoro::Task<> open_pdf_for_print(QString pdfBase64)
{
    // The file stays: the viewer reads it after the opener has returned.
    const auto work = [=] {
        const QString path = writeTempPdf(decodePdf(pdfBase64));
        if (const auto error = startDetachedProgram(desktopOpener, { path }))
            throw Error(QStringLiteral("Failed to open PDF viewer: ") + *error);
    };
    QCoro::Task<> done = onWorker(work);
    co_await std::move(done);
}

QCoro::Task<> open_url(QString url)
{
    const auto work = [=] {
        if (const auto error = startDetachedProgram(desktopOpener, { url }))
            throw Error(QStringLiteral("Failed to open URL: ") + *error);
    };
    QCoro::Task<> done = onWorker(work);
    co_await std::move(done);
}

bool isOpenableOutsideLink(const QString &url)
{
    // Strict parsing, and the text exactly as parsed: the opener gets this text, not Qt's reading
    // of it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || url.trimmed() != url)
        return false;
    const QString scheme = parsed.scheme();
    return scheme == QLatin1String("https")
        || (scheme == QLatin1String("http") && parsed.host() == QLatin1String("localhost"));
}

QCoro::Task<QString> save_certificate(QString content)
{
    QString target;
    const auto work = [&target, content] {
        const std::optional<QString> home = paths::homeDir();
        if (!home)
            throw Error(QStringLiteral("Could not determine home directory"));
        // The user asked for the file: a missing Downloads folder is made, not a reason to fail.
        QDir(*home).mkpath(QStringLiteral("Downloads"));
        const QString path = QDir(*home).filePath(QStringLiteral("Downloads/lumbra-certificate.crt"));
        QFile file(path);
        const QByteArray bytes = content.toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
            || !file.flush())
            throw Error(QStringLiteral("Failed to save certificate: ") + file.errorString());
        file.close();
        target = path;
    };
    QCoro::Task<> done = onWorker(work);
    co_await std::move(done);
    co_return target;
}

QCoro::Task<QString> version()
{
    co_return QString(identity::version);
}

} // namespace lumbra::native
