#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumbra::native {

// How one run of an outside program ended.
struct ProgramRun {
    std::optional<QString> startError; // the system's description when it could not be started
    bool exitedNormally = false; // false also when it was ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool started() const { return !startError; }
    bool succeeded() const { return started() && exitedNormally && exitCode == 0; }
};

// Runs a program found on PATH directly (no shell, each argument passed as is, the process's own
// environment) and waits for it to end. Blocks the calling thread: call it on a worker.
ProgramRun runProgram(const QString &program, const QStringList &arguments);

// Starts a program found on PATH without waiting for it. Gives the system's description when it
// cannot be started.
std::optional<QString> startDetachedProgram(const QString &program, const QStringList &arguments);

} // namespace lumbra::native
