/*
 * Puts text in capitals with ICU, taking the locale from the text itself when it holds Greek and
 * from the caller's language otherwise.
 */
#include "badge/textcase.h"

#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace lumbra::badge {

namespace {

bool hasGreek(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char32_t codePoint = c.isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(c, text.at(i + 1))
            : char32_t(c.unicode());
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(UChar32(codePoint), &status) == USCRIPT_GREEK)
            return true;
    }
    return false;
}

} // namespace

QString upperCase(const QString &text, const QString &language)
{
    if (text.isEmpty())
        return text;
    const QByteArray locale = hasGreek(text) ? QByteArrayLiteral("el") : language.toLatin1();
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    // Full case mapping can lengthen the text (ß gives SS), so the first try may fall short.
    QString result(text.size() + 8, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToUpper(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source,
        int32_t(text.size()), locale.constData(), &status);
    // ICU reports the length it needs, so the second try fits exactly: ten ß need 20 units, more
    // than the first 10 + 8. The status must be reset first, since ICU functions do nothing when
    // handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        status = U_ZERO_ERROR;
        length = u_strToUpper(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source,
            int32_t(text.size()), locale.constData(), &status);
    }
    // A result that fills the buffer exactly leaves no room for a terminator, which ICU reports as
    // a warning and not as a failure.
    if (U_FAILURE(status))
        return text.toUpper();
    result.resize(length);
    return result;
}

} // namespace lumbra::badge
