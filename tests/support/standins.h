#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace lumbra::test {

// One recorded run of a stand-in program.
struct Invocation {
    QString program;
    QStringList arguments;
};

// The stand-in programs lp, lpstat and xdg-open (tests/support/bin) first on PATH for the life of
// the object, with their configuration and their record of runs in a fresh temporary folder.
// Without any queue added, lpstat -e prints nothing, as with no CUPS server.
class StandIns {
public:
    StandIns();
    ~StandIns();
    StandIns(const StandIns &) = delete;
    StandIns &operator=(const StandIns &) = delete;

    // A queue for "lpstat -e" (in the order added) with a typical "lpstat -l -p" long status that
    // carries the description, if one is given.
    void addQueue(const QString &name, const QString &description = QString());
    // The exact output of "lpstat -e", replacing what addQueue wrote.
    void setQueueListing(const QByteArray &output);
    // The exact output of "lpstat -l -p <queue>".
    void setLongStatus(const QString &queue, const QByteArray &output);
    void failLpstat(const QByteArray &stderrText, int status = 1);
    // lpstat takes this long before it answers.
    void setLpstatDelayMs(int milliseconds);

    // lp writes stderrText and ends with status; by default it succeeds with a CUPS-like reply.
    void failLp(const QByteArray &stderrText, int status = 1);
    // lp writes stderrText and is then ended by the named signal ("KILL", "TERM", ...).
    void killLp(const QByteArray &stderrText, const QByteArray &signal = "KILL");
    // lp takes this long before it answers, for slow or overlapping prints.
    void setLpDelayMs(int milliseconds);

    // PATH holds only the stand-ins not named here, so the named programs cannot be found.
    void removeFromPath(const QStringList &programs);
    // PATH holds the named programs as files without execute permission, and the others as usual.
    void makeNotExecutable(const QStringList &programs);

    // Runs recorded so far, in order; all programs or only the one named.
    QList<Invocation> invocations() const;
    QList<QStringList> invocations(const QString &program) const;
    // The copy that lp kept of the file it was given (the last argument), or none.
    std::optional<QByteArray> submittedFile(const QString &path) const;

    QString path() const { return m_dir.path(); }

private:
    void write(const QString &relativePath, const QByteArray &content) const;
    QString pathOnly(const QStringList &programs);

    QTemporaryDir m_dir;
    QStringList m_queues;
    QMap<QByteArray, std::optional<QByteArray>> m_savedEnv;
};

} // namespace lumbra::test
