#include "native/base64.h"

#include <QList>

namespace lumbra::native {

namespace {

int sextet(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return int(c - U'A');
    if (c >= U'a' && c <= U'z')
        return int(c - U'a') + 26;
    if (c >= U'0' && c <= U'9')
        return int(c - U'0') + 52;
    if (c == U'+')
        return 62;
    if (c == U'/')
        return 63;
    return -1;
}

// Printable ASCII is quoted as is; anything else (blanks, line breaks, non-ASCII) by its code point,
// so that the message shows what is otherwise invisible.
QString describe(char32_t c)
{
    const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    if (c > 0x20 && c < 0x7f)
        return QStringLiteral("'%1' (%2)").arg(QChar(char16_t(c)), code);
    return code;
}

Base64Decoded failure(QString description)
{
    return Base64Decoded { QByteArray(), std::move(description) };
}

} // namespace

Base64Decoded decodeBase64(QStringView text)
{
    const QList<uint> chars = text.toUcs4();
    const qsizetype total = chars.size();

    qsizetype dataLength = total;
    while (dataLength > 0 && chars[dataLength - 1] == U'=')
        --dataLength;
    const qsizetype padding = total - dataLength;

    // A "=" before the final run of padding is as foreign to the data as any other character.
    for (qsizetype i = 0; i < dataLength; ++i) {
        if (sextet(chars[i]) < 0)
            return failure(QStringLiteral("Invalid character %1 at offset %2").arg(describe(chars[i])).arg(i));
    }

    // One character alone carries six bits: no whole byte, whatever padding follows.
    if (dataLength % 4 == 1)
        return failure(QStringLiteral("Invalid length: %1 %2 before the padding")
                           .arg(dataLength)
                           .arg(dataLength == 1 ? QStringLiteral("character") : QStringLiteral("characters")));
    const qsizetype expectedPadding = (4 - dataLength % 4) % 4;
    if (padding != expectedPadding)
        return failure(
            QStringLiteral("Invalid padding: %1 \"=\" found, %2 expected").arg(padding).arg(expectedPadding));

    // The last character of a short group has low bits that no byte takes; canonical text has them zero.
    if (dataLength % 4 != 0) {
        const uint lastBits = dataLength % 4 == 2 ? 0x0f : 0x03;
        const qsizetype last = dataLength - 1;
        if (sextet(chars[last]) & lastBits)
            return failure(QStringLiteral("Invalid last character %1 at offset %2: its unused low bits are not zero")
                               .arg(describe(chars[last]))
                               .arg(last));
    }

    QByteArray bytes;
    bytes.reserve(dataLength * 3 / 4);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLength; ++i) {
        buffer = (buffer << 6) | quint32(sextet(chars[i]));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(char((buffer >> bits) & 0xff));
        }
    }
    return Base64Decoded { bytes, QString() };
}

} // namespace lumbra::native
