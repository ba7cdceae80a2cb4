#include "support/standins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumbra::test {

namespace {

const QStringList programs { QStringLiteral("lp"), QStringLiteral("lpstat"), QStringLiteral("xdg-open") };

QString standInDir()
{
    return QStringLiteral(LUMBRA_TEST_SUPPORT_DIR "/bin");
}

} // namespace

StandIns::StandIns()
{
    // Saved before anything is changed. An unset variable is kept as no value, apart from an empty
    // one, so that the destructor can unset it again.
    for (const char *name : { "PATH", "LUMBRA_STANDINS" })
        m_savedEnv.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    // Both folders are made up front, since write() creates files but not folders and
    // setLongStatus() writes into "long".
    QDir(m_dir.path()).mkpath(QStringLiteral("submitted"));
    QDir(m_dir.path()).mkpath(QStringLiteral("long"));
    write(QStringLiteral("invocations"), QByteArray());
    write(QStringLiteral("lp.stdout"), "request id is badges-1 (1 file(s))\n");
    qputenv("LUMBRA_STANDINS", QFile::encodeName(m_dir.path()));
    qputenv("PATH", QFile::encodeName(standInDir()) + ':' + m_savedEnv.value("PATH").value_or("/usr/bin:/bin"));
}

StandIns::~StandIns()
{
    for (auto it = m_savedEnv.cbegin(); it != m_savedEnv.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

void StandIns::addQueue(const QString &name, const QString &description)
{
    m_queues.append(name);
    // The whole listing is rewritten from the queues added so far: Front and then Back gives
    // "Front\nBack\n". A listing set with setQueueListing() is therefore lost on the next call.
    write(QStringLiteral("queues"), (m_queues.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QByteArray status = "printer " + name.toUtf8() + " is idle.  enabled since Sat 19 Dec 2026 10:00:00\n"
        + "\tForm mounted:\n\tContent types: any\n\tPrinter types: unknown\n";
    // Only a null description leaves the line out; an empty one that is not null still gives a
    // line with no text.
    if (!description.isNull())
        status += "\tDescription: " + description.toUtf8() + '\n';
    status
        += "\tAlerts: none\n\tLocation: \n\tConnection: direct\n\tInterface: /etc/cups/ppd/" + name.toUtf8() + ".ppd\n";
    setLongStatus(name, status);
}

void StandIns::setQueueListing(const QByteArray &output)
{
    write(QStringLiteral("queues"), output);
}

void StandIns::setLongStatus(const QString &queue, const QByteArray &output)
{
    write(QStringLiteral("long/") + queue, output);
}

void StandIns::failLpstat(const QByteArray &stderrText, int status)
{
    write(QStringLiteral("lpstat.stderr"), stderrText);
    write(QStringLiteral("lpstat.status"), QByteArray::number(status));
}

void StandIns::failLp(const QByteArray &stderrText, int status)
{
    write(QStringLiteral("lp.stderr"), stderrText);
    write(QStringLiteral("lp.status"), QByteArray::number(status));
    // The constructor stored a success reply, which must not go with a failure. No method here
    // writes it again, so the change lasts as long as the object.
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("lp.stdout")));
}

void StandIns::killLp(const QByteArray &stderrText, const QByteArray &signal)
{
    write(QStringLiteral("lp.stderr"), stderrText);
    write(QStringLiteral("lp.signal"), signal);
}

void StandIns::setLpDelayMs(int milliseconds)
{
    // The file holds seconds with three decimals: 250 ms becomes "0.250".
    write(QStringLiteral("lp.delay"), QByteArray::number(milliseconds / 1000.0, 'f', 3));
}

void StandIns::setLpstatDelayMs(int milliseconds)
{
    write(QStringLiteral("lpstat.delay"), QByteArray::number(milliseconds / 1000.0, 'f', 3));
}

// A fresh folder of links to the stand-ins, apart from the excluded ones, made the only PATH.
QString StandIns::pathOnly(const QStringList &excluded)
{
    const QString bin = QDir(m_dir.path()).filePath(QStringLiteral("bin"));
    // Links from an earlier call are cleared first, or a program excluded only now would still be
    // found.
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    for (const QString &program : programs) {
        if (!excluded.contains(program))
            QFile::link(QDir(standInDir()).filePath(program), QDir(bin).filePath(program));
    }
    // This replaces PATH entirely, so system programs disappear from it too. The constructor has
    // already saved the old value.
    qputenv("PATH", QFile::encodeName(bin));
    return bin;
}

void StandIns::removeFromPath(const QStringList &removed)
{
    pathOnly(removed);
}

void StandIns::makeNotExecutable(const QStringList &names)
{
    const QString bin = pathOnly(names);
    for (const QString &program : names) {
        QFile file(QDir(bin).filePath(program));
        if (file.open(QIODevice::WriteOnly))
            file.write("#!/bin/sh\nexit 0\n");
        // The content is a valid script, so the missing execute permission is what stops it from
        // running.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

QList<Invocation> StandIns::invocations() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("invocations")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each run is its program name and arguments, each ended by NUL, then a record separator.
    QList<Invocation> runs;
    Invocation current;
    bool haveProgram = false;
    // The separator is itself ended by NUL: "lp", "-d", "Front", "\x1e" and a last empty field
    // make one run of lp with two arguments. The empty field only starts a run that is never
    // appended, as is the case for a run whose separator has not been written yet.
    const QList<QByteArray> fields = file.readAll().split('\0');
    for (const QByteArray &field : fields) {
        if (field == "\x1e") {
            runs.append(current);
            current = Invocation();
            haveProgram = false;
        } else if (!haveProgram) {
            current.program = QString::fromUtf8(field);
            haveProgram = true;
        } else {
            current.arguments.append(QString::fromUtf8(field));
        }
    }
    return runs;
}

QList<QStringList> StandIns::invocations(const QString &program) const
{
    QList<QStringList> arguments;
    const QList<Invocation> runs = invocations();
    for (const Invocation &run : runs) {
        if (run.program == program)
            arguments.append(run.arguments);
    }
    return arguments;
}

std::optional<QByteArray> StandIns::submittedFile(const QString &path) const
{
    // Only the file name counts, so files of the same name from different folders share one entry.
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("submitted/") + QFileInfo(path).fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void StandIns::write(const QString &relativePath, const QByteArray &content) const
{
    QFile file(QDir(m_dir.path()).filePath(relativePath));
    // Ends the whole test program, since a test running on partial configuration would give
    // misleading results.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("Cannot write stand-in configuration %s", qPrintable(file.fileName()));
}

} // namespace lumbra::test
