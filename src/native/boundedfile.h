#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumbra {

// Settings, installation and key files are a few kilobytes; nothing near this is ever legitimate.
inline constexpr qint64 SMALL_FILE_LIMIT = 16LL * 1024 * 1024;

struct SmallFile {
    bool missing = false; // nothing at the path (a dangling link, or a parent that is no folder)
    QByteArray content;
    std::optional<QString> error; // why it was not read; set also when missing
};

// The whole content of a regular file of at most maxBytes. A device, a FIFO, a directory or a file
// that is, or grows while read, larger is refused without waiting on it or reading it all.
SmallFile readSmallFile(const QString &path, qint64 maxBytes = SMALL_FILE_LIMIT);

} // namespace lumbra
