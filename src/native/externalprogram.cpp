#include "native/externalprogram.h"

#include <QFile>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra::native {

namespace {

std::atomic<qint64> timeoutMs { 60000 };

// The program's full path as execvp would find it on PATH, or the errno execvp would fail with:
// EACCES when a file of that name was found but none could be run, else ENOENT. Resolved here so
// that the error is the system's own wording, which QProcess reports only as "No such file".
struct Resolved {
    QString path;
    int error = 0;
};

Resolved resolveProgram(const QString &program)
{
    if (program.contains(QLatin1Char('/')))
        return { program, 0 };
    const QByteArray pathVariable = qgetenv("PATH");
    const QList<QByteArray> dirs = (pathVariable.isNull() ? QByteArray("/bin:/usr/bin") : pathVariable).split(':');
    int error = ENOENT;
    for (const QByteArray &dir : dirs) {
        // An empty entry is the working directory, as for execvp.
        const QByteArray candidate = (dir.isEmpty() ? QByteArray(".") : dir) + '/' + QFile::encodeName(program);
        struct stat info { };
        if (::stat(candidate.constData(), &info) != 0) {
            if (errno == EACCES)
                error = EACCES;
            continue;
        }
        if (S_ISREG(info.st_mode) && ::access(candidate.constData(), X_OK) == 0)
            return { QFile::decodeName(candidate), 0 };
        error = EACCES;
    }
    return { QString(), error };
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// QProcess prefixes the system's description with the call that failed ("execvp: ...").
QString withoutCallName(const QString &processError)
{
    const qsizetype colon = processError.lastIndexOf(QLatin1String(": "));
    return colon < 0 ? processError : processError.mid(colon + 2);
}

} // namespace

std::chrono::milliseconds programTimeout()
{
    return std::chrono::milliseconds(timeoutMs.load());
}

void setProgramTimeout(std::chrono::milliseconds timeout)
{
    timeoutMs = timeout.count();
}

ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    ProgramRun run;
    const Resolved resolved = resolveProgram(program);
    if (resolved.path.isEmpty()) {
        run.startError = systemError(resolved.error);
        return run;
    }
    QProcess process;
    process.start(resolved.path, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        run.startError = withoutCallName(process.errorString());
        return run;
    }
    // Nothing is fed to it; a program that reads its input sees the end at once.
    process.closeWriteChannel();
    const qint64 timeout = timeoutMs.load();
    if (!process.waitForFinished(int(qMin<qint64>(timeout, std::numeric_limits<int>::max())))
        && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        run.timedOut = true;
        return run;
    }
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

std::optional<QString> startDetachedProgram(const QString &program, const QStringList &arguments)
{
    const Resolved resolved = resolveProgram(program);
    if (resolved.path.isEmpty())
        return systemError(resolved.error);
    QProcess process;
    process.setProgram(resolved.path);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    return withoutCallName(process.errorString());
}

QString timeoutText(const QString &program)
{
    const qint64 ms = timeoutMs.load();
    const QString amount = ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
    return QStringLiteral("%1 gave no answer within %2").arg(program, amount);
}

} // namespace lumbra::native
