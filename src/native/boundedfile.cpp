/*
 * Reads a whole regular file into memory under a byte limit that holds even if the file grows
 * meanwhile. The path is opened once and both the checks and the reads go through that descriptor,
 * so the file that was measured is the file that is read. The result has either its content or its
 * error set; an empty file is a success with empty content.
 */
#include "native/boundedfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

SmallFile readSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile file;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.missing = errno == ENOENT || errno == ENOTDIR;
        file.error = systemError(errno);
        return file;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        file.error = systemError(errno);
    } else if (!S_ISREG(info.st_mode)) {
        file.error = QStringLiteral("not a regular file");
    } else if (info.st_size > maxBytes) {
        file.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    } else {
        // One byte more than allowed tells a file that grew since fstat.
        QByteArray bytes(qsizetype(qMin<qint64>(info.st_size, maxBytes) + 1), Qt::Uninitialized);
        qsizetype have = 0;
        while (true) {
            if (have == bytes.size()) {
                if (have > maxBytes)
                    break;
                // Grows by doubling, capped at one byte past the limit: with maxBytes 10 and a
                // file reported as 4 bytes, the buffer goes 5, 10, 11.
                bytes.resize(qsizetype(qMin<qint64>(qint64(have) * 2, maxBytes + 1)));
            }
            const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                file.error = systemError(errno);
                break;
            }
            if (got == 0)
                break;
            have += got;
        }
        if (!file.error && have > maxBytes)
            file.error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        if (!file.error) {
            // Cuts off the tail of the buffer that no read has filled.
            bytes.resize(have);
            file.content = std::move(bytes);
        }
    }
    ::close(fd);
    return file;
}

} // namespace lumbra
