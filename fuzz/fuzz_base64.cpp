#include "native/base64.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Strict Base64 accepts exactly the canonical encodings: a text decodes when, and only when,
// encoding its bytes again gives the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(input);
    const lumbra::native::Base64Decoded decoded = lumbra::native::decodeBase64(text);
    const QByteArray latin1 = text.toLatin1();
    const bool canonical = QString::fromLatin1(latin1) == text && QByteArray::fromBase64(latin1).toBase64() == latin1;
    if (decoded.ok() != canonical)
        __builtin_trap();
    if (decoded.ok() && decoded.bytes.toBase64() != latin1)
        __builtin_trap();
    return 0;
}
