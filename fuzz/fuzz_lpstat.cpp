#include "native/cupsqueue.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Output of lpstat, as the queue lookup reads it: the queue list (names trimmed, none empty), and a
// long status searched for a description.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList names = lumbra::native::parseQueueNames(output);
    for (const QString &name : names) {
        if (name.isEmpty() || name != name.trimmed())
            __builtin_trap();
    }
    lumbra::native::hasDescription(output, names.isEmpty() ? QStringLiteral("Brother QL-820NWB") : names.last());
    return 0;
}
