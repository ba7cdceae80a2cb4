/*
 * Creates a database file with owner-only rights before SQLite opens it, and removes the rights of
 * group and others from existing files.
 */
#include "storage/ownerfile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra::storage {

void restrictToOwner(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // With O_EXCL an existing file is left to the loop below.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (const char *suffix : { "", "-wal", "-shm" }) {
        const QByteArray file = name + suffix;
        struct stat info { };
        // For example, 0644 becomes 0600.
        if (::stat(file.constData(), &info) == 0 && (info.st_mode & 077) != 0)
            ::chmod(file.constData(), info.st_mode & 0700);
    }
}

} // namespace lumbra::storage
