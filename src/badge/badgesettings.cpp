/*
 * Converts badge settings between stored JSON and typed structs, and holds the tables of choices
 * and the rules derived from them. BadgeSettings passes its nested objects to BadgeConfig and
 * PrinterSettings; each fromJson keeps the members it does not know in extra, and each toJson
 * starts from extra and writes its own fields over it, so unknown members survive a rewrite.
 * Equality in the header compares toJson results, so extra counts there too. The remaining
 * functions work out label length, label type, compactness, template and date text from the
 * settings.
 */
#include "badge/badgesettings.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace lumbra::badge {

namespace {

// Sizes and counts are whole numbers, but a hand-edited file may hold 45.5; round rather than read 0.
// A number beyond int is no size or count at all, and reads like a value that is not a number.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    // A missing member, null or a number written as a string all give no value, and the caller
    // picks the fallback.
    if (!value.isDouble())
        return std::nullopt;
    const double rounded = std::round(value.toDouble());
    // The range is tested before the cast because converting a double outside int is undefined.
    // The negated form also rejects NaN, for which both comparisons are false.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(rounded);
}

// The object is taken by value, so the caller's copy keeps its members.
template<typename Keys> QJsonObject withoutKeys(QJsonObject object, const Keys &keys)
{
    for (const char *key : keys)
        object.remove(QLatin1String(key));
    return object;
}

// A wall-clock time that the local clock skips (the spring-forward gap) is read as the first one
// after it that the clock shows, as the platform's own clock would; none when there is none within a day.
QDateTime nextValidLocalTime(const QDate &date, const QTime &time)
{
    // The minutes are counted in UTC, which has no gaps, so the wall-clock reading moves on
    // evenly.
    const QDateTime wall(date, time, QTimeZone::utc());
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime later = wall.addSecs(qint64(minutes) * 60);
        // Each reading is tried again as local time. If the clock jumps from 02:00 to 03:00, 02:30
        // is tried as 02:31, 02:32 and so on, and 03:00 is found on the thirtieth step.
        const QDateTime local(later.date(), later.time(), Qt::LocalTime);
        if (local.isValid())
            return local;
    }
    // An invalid result makes formatEventDate return its input unchanged.
    return {};
}

} // namespace

// Reading and writing both walk this table, so a switch added to BadgeConfig without a row here
// would keep its default on reading and not be written from its field. The array length is
// repeated in the header.
const std::array<ElementSwitch, 10> ELEMENT_SWITCHES = {{
        {"showProfilePicture", "config.showProfilePicture", &BadgeConfig::showProfilePicture},
        {"showPosition", "config.showPosition", &BadgeConfig::showPosition},
        {"showCompanyName", "config.showCompanyName", &BadgeConfig::showCompanyName},
        {"showCompanyLogo", "config.showCompanyLogo", &BadgeConfig::showCompanyLogo},
        {"showCompanyType", "config.showCompanyType", &BadgeConfig::showCompanyType},
        {"showEmail", "config.showEmail", &BadgeConfig::showEmail},
        {"showEventLogo", "config.showEventLogo", &BadgeConfig::showEventLogo},
        {"showEventName", "config.showEventName", &BadgeConfig::showEventName},
        {"showEventDate", "config.showEventDate", &BadgeConfig::showEventDate},
        {"showQrCode", "config.showQrCode", &BadgeConfig::showQrCode},
}};

// These names have to match keys in ELEMENT_SWITCHES.
const std::array<const char *, 2> COMPACT_HIDDEN_ELEMENTS = {"showProfilePicture", "showEventDate"};

BadgeConfig BadgeConfig::fromJson(const QJsonObject &object)
{
    BadgeConfig config;
    for (const ElementSwitch &element : ELEMENT_SWITCHES)
        config.*element.field = object.value(QLatin1String(element.key)).toBool(false);
    // The whole object is kept, switches included; that does no harm because toJson overwrites
    // every switch from its field.
    config.extra = object;
    return config;
}

QJsonObject BadgeConfig::toJson() const
{
    // Extra comes first so that the current fields win over stored members of the same name.
    QJsonObject object = extra;
    for (const ElementSwitch &element : ELEMENT_SWITCHES)
        object.insert(QLatin1String(element.key), this->*element.field);
    return object;
}

PrinterSettings PrinterSettings::fromJson(const QJsonObject &object)
{
    PrinterSettings printer;
    printer.printerNames.clear();
    // A job for a printer called "" (or "1") would go nowhere; only names are taken from the list.
    for (const QJsonValue &name : object.value(QLatin1String("printerNames")).toArray())
        if (name.isString() && !name.toString().isEmpty())
            printer.printerNames.append(name.toString());
    // A missing strategy becomes an empty string rather than the struct's default, and toJson then
    // leaves it out.
    printer.printerStrategy = object.value(QLatin1String("printerStrategy")).toString();
    // A missing or unusable width becomes 0, not the default 62; copies below likewise becomes 0,
    // not 1.
    printer.labelWidth = wholeNumber(object.value(QLatin1String("labelWidth"))).value_or(0);
    // Null, missing and unusable heights all mean no height, which effectiveLabelHeight turns into
    // an automatic length.
    printer.labelHeight = wholeNumber(object.value(QLatin1String("labelHeight")));
    const QJsonValue type = object.value(QLatin1String("labelType"));
    printer.labelType = type.isString() ? std::optional<QString>(type.toString()) : std::nullopt;
    printer.copies = wholeNumber(object.value(QLatin1String("copies"))).value_or(0);
    printer.blackAndWhite = object.value(QLatin1String("blackAndWhite")).toBool(false);
    printer.rotate = object.value(QLatin1String("rotate")).toBool(false);
    // Members named in FIELDS must not linger in extra: toJson skips an empty strategy and an
    // absent label type, and a stale copy would then be written in their place.
    printer.extra = withoutKeys(object, FIELDS);
    return printer;
}

QJsonObject PrinterSettings::toJson() const
{
    QJsonObject object = extra;
    object.insert(QLatin1String("printerNames"), QJsonArray::fromStringList(printerNames));
    // An absent strategy (round-robin) stays absent until the user chooses one.
    if (!printerStrategy.isEmpty())
        object.insert(QLatin1String("printerStrategy"), printerStrategy);
    object.insert(QLatin1String("labelWidth"), labelWidth);
    // No height is written as an explicit null, which wholeNumber reads back as no height.
    object.insert(QLatin1String("labelHeight"), labelHeight ? QJsonValue(*labelHeight) : QJsonValue(QJsonValue::Null));
    if (labelType)
        object.insert(QLatin1String("labelType"), *labelType);
    object.insert(QLatin1String("copies"), copies);
    object.insert(QLatin1String("blackAndWhite"), blackAndWhite);
    object.insert(QLatin1String("rotate"), rotate);
    return object;
}

// A record without a config or printer object is read as if that object were empty, so all
// switches come out false and the label width 0.
BadgeSettings BadgeSettings::fromJson(const QJsonObject &object)
{
    BadgeSettings settings;
    settings.templateId = object.value(QLatin1String("templateId")).toString();
    settings.config = BadgeConfig::fromJson(object.value(QLatin1String("config")).toObject());
    settings.dateFormat = object.value(QLatin1String("dateFormat")).toString();
    settings.printer = PrinterSettings::fromJson(object.value(QLatin1String("printer")).toObject());
    settings.extra = withoutKeys(object, FIELDS);
    return settings;
}

QJsonObject BadgeSettings::toJson() const
{
    QJsonObject object = extra;
    object.insert(QLatin1String("templateId"), templateId);
    object.insert(QLatin1String("config"), config.toJson());
    object.insert(QLatin1String("dateFormat"), dateFormat);
    object.insert(QLatin1String("printer"), printer.toJson());
    return object;
}

// Takes the initial values from the struct definitions, which differ from reading an empty object:
// here most switches are on and the width is 62.
const BadgeSettings DEFAULT_BADGE_SETTINGS{};

// An entry without a height is continuous tape; the two lists below are split on that.
const QList<LabelSize> LABEL_SIZES = {
        {QStringLiteral("62mm x 100mm"), 62, 100}, {QStringLiteral("62mm x 29mm"), 62, 29},
        {QStringLiteral("62mm continuous"), 62, std::nullopt}, {QStringLiteral("54mm x 100mm"), 54, 100},
        {QStringLiteral("38mm x 90mm"), 38, 90}, {QStringLiteral("29mm x 90mm"), 29, 90},
        {QStringLiteral("29mm x 62mm"), 29, 62}, {QStringLiteral("29mm continuous"), 29, std::nullopt},
        {QStringLiteral("102mm x 152mm"), 102, 152}, {QStringLiteral("102mm x 51mm"), 102, 51},
};

// Built from LABEL_SIZES during static initialization, so it must stay below it in this file.
// Eight of the ten sizes have a height and are kept in order.
const QList<LabelSize> DIE_CUT_SIZES = [] {
    QList<LabelSize> sizes;
    for (const LabelSize &size : LABEL_SIZES)
        if (size.height)
            sizes.append(size);
    return sizes;
}();

// Yields 62 and 29, the widths of the two entries without a height, and depends on LABEL_SIZES in
// the same way.
const QList<int> TAPE_WIDTHS = [] {
    QList<int> widths;
    for (const LabelSize &size : LABEL_SIZES)
        if (!size.height)
            widths.append(size.width);
    return widths;
}();

const QList<int> BADGE_LENGTH_PRESETS = {40, 60, 100};

const QList<TemplateInfo> TEMPLATES = {
        {QStringLiteral("classic"), QStringLiteral("Classic"), QStringLiteral("Centered layout with color accent bars")},
        {QStringLiteral("modern"), QStringLiteral("Modern"),
         QStringLiteral("Side accent stripe with left-aligned, bold typography")},
};

// The ids are compared literally in formatEventDate; a new one without a branch there would be
// shown as d.M.yyyy.
const QList<DateFormatInfo> DATE_FORMATS = {
        {QStringLiteral("dd.MM.yyyy"), QStringLiteral("15.06.2026 (German)")},
        {QStringLiteral("MM/dd/yyyy"), QStringLiteral("06/15/2026 (US)")},
        {QStringLiteral("yyyy-MM-dd"), QStringLiteral("2026-06-15 (ISO)")},
        {QStringLiteral("dd MMM yyyy"), QStringLiteral("15 Jun 2026 (International)")},
};

// Adding 0.5 before floor rounds to the nearest whole number: width 62 gives 99.2 and so 99, width
// 38 gives 60.8 and so 61.
int autoLabelLength(int width)
{
    return static_cast<int>(std::floor(width * AUTO_LENGTH_FACTOR + 0.5));
}

// Only a missing height is replaced; a stored 0 is returned as 0.
int effectiveLabelHeight(const PrinterSettings &printer)
{
    return printer.labelHeight ? *printer.labelHeight : autoLabelLength(printer.labelWidth);
}

// A stored type wins even when it disagrees with the height, and is returned as it stands.
QString labelTypeOf(const PrinterSettings &printer)
{
    if (printer.labelType)
        return *printer.labelType;
    return printer.labelHeight ? QStringLiteral("die-cut") : QStringLiteral("continuous");
}

bool isCompactLabel(double width, std::optional<double> height)
{
    if (!height)
        return false;
    // Either a short label or a wide one is compact: 62 x 29 by its height, 102 x 51 by its ratio
    // of 0.5, while 62 x 100 is neither.
    return *height <= 45 || *height / width <= 0.7;
}

QString resolveTemplateId(const QString &templateId)
{
    if (templateId == QLatin1String("compact"))
        return QStringLiteral("classic");
    if (templateId == QLatin1String("compact-modern"))
        return QStringLiteral("modern");
    // Other ids, unknown or empty ones included, pass through unchanged.
    return templateId;
}

QString formatEventDate(const QString &value, const QString &dateFormat)
{
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    QDateTime instant;
    // A bare date means midnight UTC, while a date and time without an offset is parsed as local
    // time. An impossible day such as 2026-02-30 passes the pattern but gives an invalid date and
    // is returned as text.
    if (dateOnly.match(value).hasMatch())
        instant = QDateTime(QDate::fromString(value, Qt::ISODate), QTime(0, 0), QTimeZone::utc());
    else
        instant = QDateTime::fromString(value, Qt::ISODateWithMs);
    // If the date and the time are each valid but the local instant is not, the clock skips that
    // time. Text that could not be parsed has no valid date and does not get here.
    if (!instant.isValid() && instant.timeSpec() == Qt::LocalTime && instant.date().isValid()
        && instant.time().isValid())
        instant = nextValidLocalTime(instant.date(), instant.time());
    if (!instant.isValid())
        return value;
    const QDateTime local = instant.toLocalTime();
    const QString format = dateFormat.isEmpty() ? QStringLiteral("dd.MM.yyyy") : dateFormat;
    // The C locale keeps digits and separators the same whatever the user's language.
    const QLocale c = QLocale::c();
    if (format == QLatin1String("dd.MM.yyyy") || format == QLatin1String("MM/dd/yyyy")
        || format == QLatin1String("yyyy-MM-dd"))
        return c.toString(local, format);
    if (format == QLatin1String("dd MMM yyyy")) {
        // Month abbreviations are en-GB's CLDR names ("Sept" included), written out explicitly.
        const QLocale british(QLocale::English, QLocale::UnitedKingdom);
        return c.toString(local, QStringLiteral("dd ")) + british.monthName(local.date().month(), QLocale::ShortFormat)
                + c.toString(local, QStringLiteral(" yyyy"));
    }
    // Any other format falls back to unpadded numbers, so 5 June 2026 gives 5.6.2026.
    return c.toString(local, QStringLiteral("d.M.yyyy"));
}

} // namespace lumbra::badge
