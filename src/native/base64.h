#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace lumbra::native {

// The bytes of a strict Base64 decode, or the description of the first problem found.
struct Base64Decoded {
    QByteArray bytes;
    QString error; // empty when the text decoded

    bool ok() const { return error.isEmpty(); }
};

// Standard alphabet with canonical "=" padding and nothing else: no blanks, no line breaks, no
// missing or extra padding, no stray bits in the last character. Offsets count characters.
Base64Decoded decodeBase64(QStringView text);

// Standard alphabet, padded, no line breaks: the same text as QByteArray::toBase64, written straight
// into the UTF-16 text that print dispatch takes, without a byte copy to widen afterwards.
QString encodeBase64(QByteArrayView bytes);

} // namespace lumbra::native
