/*
 * Runs a throwaway cupsd as a child process for tests. The constructor writes two configuration
 * files into its temporary folder, points CUPS_SERVER at a socket there, starts the daemon and
 * polls until lpstat can reach it; a failure ends up in the start error, so check that before
 * adding queues. addQueue gives a queue a file in the out folder as its device, and waitForOutput
 * reads that same file once the queue has emptied. The destructor stops the daemon and puts the
 * environment back.
 */
#include "support/cupsspooler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace lumbra::test {

namespace {

const QString driver = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The system's own programs, never a stand-in that a test put on PATH.
QString systemProgram(const QString &name)
{
    return QStandardPaths::findExecutable(name, { "/usr/sbin", "/usr/bin", "/sbin", "/bin" });
}

// Runs a CUPS client program against the private scheduler; its error output, or empty on success.
QString runClient(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(systemProgram(program), arguments);
    // Also taken when the program cannot be found or started, since waitForFinished then returns
    // false.
    if (!process.waitForFinished(10000))
        return program + QStringLiteral(": ") + process.errorString();
    if (output)
        *output = process.readAllStandardOutput();
    // The program name is appended even when standard error is empty, so a failure never yields
    // the empty string that callers read as success. A silent lpstat gives " (lpstat)".
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError()).trimmed() + QStringLiteral(" (") + program
            + QStringLiteral(")");
    return QString();
}

} // namespace

std::optional<QString> CupsSpooler::unavailableReason()
{
    if (geteuid() != 0)
        return QStringLiteral("a private CUPS scheduler needs root");
    if (systemProgram(QStringLiteral("cupsd")).isEmpty())
        return QStringLiteral("cupsd is not installed");
    if (!QFileInfo::exists(driver))
        return QStringLiteral("the CUPS-PDF driver is not installed");
    return std::nullopt;
}

// The folder is under /tmp, not TMPDIR: the socket path must stay short, and the lp user that
// writes the output must be able to reach it.
CupsSpooler::CupsSpooler() : m_dir(QStringLiteral("/tmp/lumbra-cups-XXXXXX"))
{
    // The optional tells a variable that was unset from one set to an empty value, so the
    // destructor can restore either. Saved before the early returns below, since the destructor
    // still runs after them.
    if (qEnvironmentVariableIsSet("CUPS_SERVER"))
        m_savedServer = qgetenv("CUPS_SERVER");
    const QString root = m_dir.path();
    // QTemporaryDir makes its folder for the owner alone; other users need the execute bit to get
    // through to the files in it.
    QFile::setPermissions(root,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    for (const char *sub : { "etc/ppd", "spool/tmp", "run", "cache", "log", "out" })
        QDir(root).mkpath(QLatin1String(sub));
    // In Qt's flags a hex digit stands for one class of user and 7 is read, write and execute, so
    // the lp user can create output files here.
    QFile::setPermissions(root + "/out", QFileDevice::Permissions(0x7777));

    const QByteArray r = QFile::encodeName(root);
    const QByteArray files = "ServerRoot " + r + "/etc\nRequestRoot " + r + "/spool\nTempDir " + r
        + "/spool/tmp\nStateDir " + r + "/run\nCacheDir " + r + "/cache\nDataDir /usr/share/cups\n"
        + "ServerBin /usr/lib/cups\nAccessLog " + r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog " + r
        + "/log/page_log\nFileDevice Yes\nUser lp\nGroup lp\n" + "SystemGroup root\n";
    const QByteArray daemon = "Listen " + r + "/cups.sock\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
        + "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        + "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    if (!writeFile(root + "/etc/cups-files.conf", files) || !writeFile(root + "/etc/cupsd.conf", daemon)) {
        m_startError = QStringLiteral("cannot write the scheduler configuration");
        return;
    }

    qputenv("CUPS_SERVER", r + "/cups.sock");
    m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f keeps cupsd in the foreground, so this QProcess stays the daemon itself and terminate()
    // reaches it.
    m_cupsd.start(systemProgram(QStringLiteral("cupsd")),
        { "-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf" });
    if (!m_cupsd.waitForStarted(5000)) {
        m_startError = QStringLiteral("cupsd: ") + m_cupsd.errorString();
        return;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_cupsd.state() != QProcess::Running) {
            m_startError = QStringLiteral("cupsd ended at start; see ") + root + QStringLiteral("/log/error_log");
            return;
        }
        if (QFileInfo::exists(root + "/cups.sock") && runClient("lpstat", { "-r" }).isEmpty())
            return;
        QThread::msleep(20);
    }
    m_startError = QStringLiteral("cupsd did not come up");
}

CupsSpooler::~CupsSpooler()
{
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(2000);
    }
    if (m_savedServer)
        qputenv("CUPS_SERVER", *m_savedServer);
    else
        qunsetenv("CUPS_SERVER");
}

QString CupsSpooler::addQueue(const QString &name, const QString &description, bool accepting)
{
    const QString device = QStringLiteral("file://") + m_dir.path() + QStringLiteral("/out/") + name;
    // -E must follow -p: there it enables the queue and makes it accept jobs, while before it
    // lpadmin takes it as a request for encryption.
    QString error = runClient("lpadmin", { "-p", name, "-E", "-v", device, "-D", description, "-P", driver });
    if (error.isEmpty() && !accepting)
        error = runClient("cupsreject", { name });
    return error;
}

std::optional<QByteArray> CupsSpooler::waitForOutput(const QString &queue, int timeoutMs) const
{
    const QString output = m_dir.path() + QStringLiteral("/out/") + queue;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QByteArray pending;
        // An empty job list also occurs before a job has been queued, so the file must have
        // content too. If lpstat fails or the file cannot be opened, the loop tries again.
        if (runClient("lpstat", { "-o", queue }, &pending).isEmpty() && pending.trimmed().isEmpty()
            && QFileInfo(output).size() > 0) {
            QFile file(output);
            if (file.open(QIODevice::ReadOnly))
                return file.readAll();
        }
        QThread::msleep(50);
    }
    return std::nullopt;
}

} // namespace lumbra::test
