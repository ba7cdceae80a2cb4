#include "native/externalprogram.h"

#include <QProcess>

namespace lumbra::native {

ProgramRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadWrite);
    ProgramRun run;
    if (!process.waitForStarted(-1)) {
        run.startError = process.errorString();
        return run;
    }
    // Nothing is fed to it; a program that reads its input sees the end at once.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    run.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

std::optional<QString> startDetachedProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
}

} // namespace lumbra::native
