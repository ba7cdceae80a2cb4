#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace lumbra::native {

// How one run of an outside program ended.
struct ProgramRun {
    std::optional<QString> startError; // the system's description when it could not be started
    bool timedOut = false; // stopped after programTimeout(); nothing else below is set then
    bool exitedNormally = false; // false also when it was ended by a signal
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool started() const { return !startError; }
    bool succeeded() const { return started() && !timedOut && exitedNormally && exitCode == 0; }
};

// How long runProgram lets a program run before it is stopped (60 s unless set otherwise).
std::chrono::milliseconds programTimeout();
void setProgramTimeout(std::chrono::milliseconds timeout);

// Runs a program found on PATH directly (no shell, each argument passed as is, the process's own
// environment) and waits for it to end, at most programTimeout(), after which it is killed. Blocks
// the calling thread: call it on a worker. A start error is the system's description of it.
ProgramRun runProgram(const QString &program, const QStringList &arguments);

// "<program> gave no answer within <time-out>", the reason given for a run that timed out.
QString timeoutText(const QString &program);

// Starts a program found on PATH without waiting for it. Gives the system's description when it
// cannot be started.
std::optional<QString> startDetachedProgram(const QString &program, const QStringList &arguments);

} // namespace lumbra::native
