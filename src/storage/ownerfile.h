#pragma once

#include <QString>

namespace lumbra::storage {

// Makes an SQLite file readable by its owner only: created 0600 when missing, and tightened when an
// earlier version left it readable by others. SQLite gives its -wal and -shm files the mode of the
// database file, and those left from before are tightened too. The cache and the journal hold
// names and e-mail addresses.
void restrictToOwner(const QString &path);

} // namespace lumbra::storage
