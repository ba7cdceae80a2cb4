#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lumbra::test {

// A private CUPS scheduler for the life of the object: its own configuration, spool and socket in a
// fresh folder, and CUPS_SERVER pointing the real lp and lpstat at it. Its queues use the CUPS-PDF
// driver and write each job's final output into a file, so a test can see what reached the spooler.
// Needs root (cupsd hands jobs to the lp user) and the cups and printer-driver-cups-pdf packages.
class CupsSpooler {
public:
    CupsSpooler();
    ~CupsSpooler();
    CupsSpooler(const CupsSpooler &) = delete;
    CupsSpooler &operator=(const CupsSpooler &) = delete;

    // Why a scheduler cannot run here, or none when it can.
    static std::optional<QString> unavailableReason();
    // Empty when the scheduler is up; else what went wrong.
    QString startError() const { return m_startError; }

    // Adds an enabled queue; a rejecting queue refuses new jobs. Empty on success, else lpadmin's complaint.
    QString addQueue(const QString &name, const QString &description, bool accepting = true);
    // Waits until the queue has no pending jobs and returns the output of its last job, or none on timeout.
    std::optional<QByteArray> waitForOutput(const QString &queue, int timeoutMs = 20000) const;

private:
    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_startError;
    std::optional<QByteArray> m_savedServer;
};

} // namespace lumbra::test
