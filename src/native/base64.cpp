#include "native/base64.h"

#include <array>
#include <cstring>

namespace lumbra::native {

namespace {

// Sextet of each ASCII character of the alphabet, -1 for everything else.
constexpr std::array<qint8, 128> sextets = [] {
    std::array<qint8, 128> table {};
    table.fill(-1);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[uchar(alphabet[i])] = qint8(i);
    return table;
}();

int sextet(char16_t c)
{
    return c < 128 ? sextets[c] : -1;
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

QString describeAt(QStringView text, qsizetype index)
{
    char32_t c = text[index].unicode();
    if (text[index].isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[index], text[index + 1]);
    return describe(c);
}

Base64Decoded failure(QString description)
{
    return Base64Decoded { QByteArray(), std::move(description) };
}

// Two output characters for every 12 bits of input, so a group of three bytes is two lookups.
const std::array<char32_t, 4096> pairs = [] {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<char32_t, 4096> table {};
    for (int i = 0; i < 4096; ++i) {
        const char16_t pair[2] = { char16_t(alphabet[i >> 6]), char16_t(alphabet[i & 63]) };
        memcpy(&table[size_t(i)], pair, sizeof pair);
    }
    return table;
}();

} // namespace

QString encodeBase64(QByteArrayView bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype groups = bytes.size() / 3;
    const qsizetype rest = bytes.size() % 3;
    QString text((groups + (rest ? 1 : 0)) * 4, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < groups; ++i, in += 3, out += 4) {
        const quint32 group = quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        memcpy(out, &pairs[group >> 12], 4);
        memcpy(out + 2, &pairs[group & 0xfff], 4);
    }
    if (rest) {
        const quint32 group = quint32(in[0]) << 16 | (rest == 2 ? quint32(in[1]) << 8 : 0);
        out[0] = char16_t(alphabet[group >> 18]);
        out[1] = char16_t(alphabet[(group >> 12) & 63]);
        out[2] = rest == 2 ? char16_t(alphabet[(group >> 6) & 63]) : u'=';
        out[3] = u'=';
    }
    return text;
}

Base64Decoded decodeBase64(QStringView text)
{
    const qsizetype total = text.size();
    qsizetype dataLength = total;
    while (dataLength > 0 && text[dataLength - 1] == u'=')
        --dataLength;
    const qsizetype padding = total - dataLength;

    // A "=" before the final run of padding is as foreign to the data as any other character. The
    // first foreign character is the first that is not ASCII, so its index is its character offset.
    for (qsizetype i = 0; i < dataLength; ++i) {
        if (sextet(text[i].unicode()) < 0)
            return failure(QStringLiteral("Invalid character %1 at offset %2").arg(describeAt(text, i)).arg(i));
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
        const int lastBits = dataLength % 4 == 2 ? 0x0f : 0x03;
        const qsizetype last = dataLength - 1;
        if (sextet(text[last].unicode()) & lastBits)
            return failure(QStringLiteral("Invalid last character %1 at offset %2: its unused low bits are not zero")
                               .arg(describeAt(text, last))
                               .arg(last));
    }

    QByteArray bytes(dataLength / 4 * 3 + (dataLength % 4 ? dataLength % 4 - 1 : 0), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *in = text.utf16();
    qsizetype i = 0;
    for (; i + 4 <= dataLength; i += 4) {
        const quint32 group = quint32(sextet(in[i])) << 18 | quint32(sextet(in[i + 1])) << 12
            | quint32(sextet(in[i + 2])) << 6 | quint32(sextet(in[i + 3]));
        *out++ = char(group >> 16);
        *out++ = char(group >> 8);
        *out++ = char(group);
    }
    if (const qsizetype rest = dataLength - i; rest > 0) {
        quint32 group = quint32(sextet(in[i])) << 18 | quint32(sextet(in[i + 1])) << 12;
        if (rest == 3)
            group |= quint32(sextet(in[i + 2])) << 6;
        *out++ = char(group >> 16);
        if (rest == 3)
            *out++ = char(group >> 8);
    }
    return Base64Decoded { bytes, QString() };
}

} // namespace lumbra::native
