/*
 * Turns version texts into lists of numbers and compares them, and maps the running system to the
 * key under which a manifest lists its download. compareVersions relies on parseVersion for both
 * texts, and platformKey feeds the system's names to platformKeyOf, so the parsing and matching
 * rules each live in one place.
 */
#include "ui/root/versions.h"

#include "native/error.h"

#include <QSysInfo>

#include <algorithm>
#include <limits>

namespace lumbra::ui {

std::optional<QList<quint64>> parseVersion(const QString &text)
{
    QStringView rest = QStringView(text).trimmed();
    if (rest.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        rest = rest.mid(1);
    const qsizetype cut = [rest] {
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == QLatin1Char('-') || rest[i] == QLatin1Char('+'))
                return i;
        return rest.size();
    }();
    rest = rest.left(cut);

    QList<quint64> groups;
    for (const QStringView group : rest.split(QLatin1Char('.'))) {
        // Also rejects an empty text, a leading or trailing dot and two dots in a row, since split
        // keeps empty parts.
        if (group.isEmpty())
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : group) {
            // Only ASCII digits: QString's own number parsing would take signs, spaces and other scripts.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            const quint64 digit = quint64(c.unicode() - '0');
            // Checked before the multiplication, which would wrap: the limit is
            // 18446744073709551615, so 1844674407370955161 may still take a 5 but not a 6.
            if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
                return std::nullopt;
            value = value * 10 + digit;
        }
        groups.append(value);
    }
    return groups;
}

int compareVersions(const QString &a, const QString &b)
{
    const std::optional<QList<quint64>> left = parseVersion(a);
    if (!left)
        throw Error(QStringLiteral("Unparsable version: ") + a);
    const std::optional<QList<quint64>> right = parseVersion(b);
    if (!right)
        throw Error(QStringLiteral("Unparsable version: ") + b);
    for (qsizetype i = 0; i < std::max(left->size(), right->size()); ++i) {
        // For 1.2 against 1.2.1 the third groups read 0 and 1, so the result is -1.
        const quint64 x = left->value(i, 0);
        const quint64 y = right->value(i, 0);
        // The first difference is the result, held within an int.
        if (x > y)
            return int(std::min<quint64>(x - y, std::numeric_limits<int>::max()));
        // Each branch subtracts the smaller from the larger, so the unsigned difference cannot
        // wrap; the sign is added after the limit.
        if (x < y)
            return -int(std::min<quint64>(y - x, std::numeric_limits<int>::max()));
    }
    return 0;
}

std::optional<QString> platformKeyOf(const QString &identification)
{
    const auto has = [&identification](const char *word) {
        return identification.contains(QLatin1String(word), Qt::CaseInsensitive);
    };
    // Has to stand before the Windows test: "macos darwin" contains "win" too.
    if (has("Mac") || has("iPhone") || has("iPad"))
        return QStringLiteral("macos");
    if (has("Win"))
        return QStringLiteral("windows");
    if (has("Linux") || has("X11"))
        return QStringLiteral("linux");
    return std::nullopt;
}

std::optional<QString> platformKey()
{
    // "debian linux", "macos darwin", "windows winnt": the product type comes first so that a Mac's
    // kernel name (darwin) is never read as Windows.
    return platformKeyOf(QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::kernelType());
}

} // namespace lumbra::ui
