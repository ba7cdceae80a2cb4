/*
 * Pins down the rules of the stored badge settings: their defaults, how label height, label type
 * and compact layout follow from the printer's values, the fixed lists a user chooses from, the
 * date formats, and reading and writing the JSON record. Most tests are tables that feed one free
 * function and compare its result. Dates depend on the process's time zone, which main sets to UTC
 * before the tests run; a test that needs another zone sets it and puts UTC back when it ends. The
 * record tests go from JSON to the struct and back, so that keys unknown to the program are seen
 * to survive.
 */
#include "badge/badgesettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <ctime>
#include <optional>

using namespace lumbra::badge;

using OptionalMm = std::optional<int>;
// Lets the type be a column of a test table. The macro has to stand outside any namespace and
// before the first use of the type in addColumn.
Q_DECLARE_METATYPE(OptionalMm)

namespace {

// Changes the zone for the whole process. tzset makes the C library read TZ again; without it,
// local times could still be computed in the previous zone.
void setZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Text that is not valid JSON, or is no object, gives an empty object instead of an error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Sets only the three values the label rules depend on; the rest keep the struct's defaults. No
// height stands for tape of automatic length.
PrinterSettings printer(int width, std::optional<int> height, std::optional<QString> type = std::nullopt)
{
    PrinterSettings settings;
    settings.labelWidth = width;
    settings.labelHeight = height;
    settings.labelType = type;
    return settings;
}

} // namespace

// The slots run one after another in a single process, so a time zone left behind by one would
// reach the next.
class TestBadgeSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultRecord()
    {
        const BadgeSettings &settings = DEFAULT_BADGE_SETTINGS;
        QCOMPARE(settings.templateId, QStringLiteral("classic"));
        QCOMPARE(settings.dateFormat, QStringLiteral("dd.MM.yyyy"));
        // Compares the whole object, so a key that is missing or added fails as well as a wrong
        // value.
        QCOMPARE(settings.toJson().value("config").toObject(), parse(R"({
            "showProfilePicture": true, "showPosition": true, "showCompanyName": true, "showCompanyLogo": false,
            "showCompanyType": true, "showEmail": false, "showEventLogo": true, "showEventName": true,
            "showEventDate": true, "showQrCode": true})"));
        // The missing height is written as null, while the label type, which is not set, has no
        // key at all.
        QCOMPARE(settings.toJson().value("printer").toObject(), parse(R"({
            "printerNames": [], "printerStrategy": "round-robin", "labelWidth": 62, "labelHeight": null,
            "copies": 1, "blackAndWhite": false, "rotate": false})"));

        // Continuous 62 mm tape of automatic length: a 62 x 99 mm portrait badge.
        QCOMPARE(labelTypeOf(settings.printer), QStringLiteral("continuous"));
        // 62 x 1.6 = 99.2, rounded to 99.
        QCOMPARE(effectiveLabelHeight(settings.printer), 99);
        // Asked once with the computed height and once with the stored one, which is empty; both
        // must choose the portrait layout.
        QVERIFY(!isCompactLabel(settings.printer.labelWidth, effectiveLabelHeight(settings.printer)));
        QVERIFY(!isCompactLabel(settings.printer.labelWidth, settings.printer.labelHeight));
    }

    void effectiveHeight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<OptionalMm>("height");
        QTest::addColumn<int>("expected");
        // An empty OptionalMm means that no height is stored and the length follows from the
        // width.
        QTest::newRow("62 tape") << 62 << OptionalMm() << 99;
        // 29 x 1.6 = 46.4, rounded down.
        QTest::newRow("29 tape") << 29 << OptionalMm() << 46;
        // A stored height is taken as it is, even where the automatic length would be more than
        // three times as long.
        QTest::newRow("stored height wins") << 62 << OptionalMm(29) << 29;
        QTest::newRow("stored cut length") << 62 << OptionalMm(40) << 40;
        // A width of 0 gives a height of 0, not an error or a minimum length.
        QTest::newRow("empty width field") << 0 << OptionalMm() << 0;
        // 3 x 1.6 = 4.8; the next row has 2 x 1.6 = 3.2. A plain cut to an integer would pass that
        // one and fail this one.
        QTest::newRow("x.8 rounds up") << 3 << OptionalMm() << 5;
        QTest::newRow("x.2 rounds down") << 2 << OptionalMm() << 3;
    }

    void effectiveHeight()
    {
        QFETCH(int, width);
        QFETCH(OptionalMm, height);
        QFETCH(int, expected);
        QCOMPARE(effectiveLabelHeight(printer(width, height)), expected);
    }

    void autoLengthMatchesExactArithmetic()
    {
        // 1.6 is not exact in binary; compare with integer rounding of 16w/10, halves up.
        for (int width = 0; width <= 1000; ++width)
            QCOMPARE(effectiveLabelHeight(printer(width, std::nullopt)), (16 * width + 5) / 10);
    }

    void labelType_data()
    {
        QTest::addColumn<OptionalMm>("height");
        // A null text stands for a record without a type, since the column holds plain strings.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // Without a stored type the height decides: none means continuous, any means die-cut.
        QTest::newRow("no type, no height") << OptionalMm() << QString() << "continuous";
        QTest::newRow("no type, height") << OptionalMm(100) << QString() << "die-cut";
        // A stored type wins over what the height suggests, here and in the row below.
        QTest::newRow("die-cut with emptied height") << OptionalMm() << "die-cut"
                                                     << "die-cut";
        QTest::newRow("continuous with cut length") << OptionalMm(40) << "continuous"
                                                    << "continuous";
    }

    void labelType()
    {
        QFETCH(OptionalMm, height);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // Asks for null, not for empty, because an empty text would be a stored type of its own.
        const auto type = stored.isNull() ? std::nullopt : std::optional<QString>(stored);
        QCOMPARE(labelTypeOf(printer(62, height, type)), expected);
    }

    // Type and length are worked out separately: the stored type stays die-cut, while the empty
    // height still falls back to the automatic length.
    void dieCutWithoutHeightRendersAtAutomaticLength()
    {
        const PrinterSettings settings = printer(62, std::nullopt, QStringLiteral("die-cut"));
        QCOMPARE(labelTypeOf(settings), QStringLiteral("die-cut"));
        QCOMPARE(effectiveLabelHeight(settings), 99);
    }

    void compact_data()
    {
        QTest::addColumn<double>("width");
        // Without a value the length is automatic, and such a label is not compact.
        QTest::addColumn<std::optional<double>>("height");
        QTest::addColumn<bool>("compact");
        QTest::newRow("62 x 29") << 62.0 << std::optional<double>(29) << true;
        // 51 mm is above the 45 mm limit, but 51 / 102 = 0.5, so the ratio alone makes this one
        // compact.
        QTest::newRow("102 x 51") << 102.0 << std::optional<double>(51) << true;
        QTest::newRow("62 x 100") << 62.0 << std::optional<double>(100) << false;
        QTest::newRow("29 x 62") << 29.0 << std::optional<double>(62) << false;
        QTest::newRow("102 x 152") << 102.0 << std::optional<double>(152) << false;
        QTest::newRow("automatic length") << 62.0 << std::optional<double>() << false;
        // 45 / 62 is about 0.73, above the ratio of 0.7, so here it is the height alone that
        // counts; one millimetre more in the next row ends it.
        QTest::newRow("45 high is compact though tall") << 62.0 << std::optional<double>(45) << true;
        QTest::newRow("46 high, tall") << 62.0 << std::optional<double>(46) << false;
        // The limit itself still counts as compact. 0.7 has no exact binary value, so several
        // sizes of exactly this ratio are tried.
        QTest::newRow("ratio exactly 0.7") << 100.0 << std::optional<double>(70) << true;
        QTest::newRow("ratio exactly 0.7, odd sizes") << 30.0 << std::optional<double>(21) << true;
        // 91 mm is far above the height limit, so this row hangs on the ratio alone: 91 / 130 =
        // 0.7.
        QTest::newRow("ratio exactly 0.7, large") << 130.0 << std::optional<double>(91) << true;
        QTest::newRow("ratio just above 0.7") << 100.0 << std::optional<double>(71) << false;
        QTest::newRow("62 tape cut at 40") << 62.0 << std::optional<double>(40) << true;
        // 60 / 62 is about 0.97 and 60 is above 45, so neither condition holds.
        QTest::newRow("62 tape cut at 60") << 62.0 << std::optional<double>(60) << false;
        // A width of 0 has no usable ratio. The answer is not compact, and the height of 50 is
        // above the limit too.
        QTest::newRow("empty width field") << 0.0 << std::optional<double>(50) << false;
    }

    void compact()
    {
        QFETCH(double, width);
        QFETCH(std::optional<double>, height);
        QFETCH(bool, compact);
        QCOMPARE(isCompactLabel(width, height), compact);
    }

    void labelSizeTable()
    {
        // Holds the expected values written out by hand, so that a change to the table in the
        // program has to be repeated here on purpose.
        struct Row {
            const char *label;
            int width;
            std::optional<int> height;
            bool compact;
        };
        const QList<Row> expected = {
            { "62mm x 100mm", 62, 100, false },
            { "62mm x 29mm", 62, 29, true },
            { "62mm continuous", 62, std::nullopt, false },
            { "54mm x 100mm", 54, 100, false },
            { "38mm x 90mm", 38, 90, false },
            { "29mm x 90mm", 29, 90, false },
            { "29mm x 62mm", 29, 62, false },
            { "29mm continuous", 29, std::nullopt, false },
            { "102mm x 152mm", 102, 152, false },
            { "102mm x 51mm", 102, 51, true },
        };
        // Compared first, because the loop below takes both lists by the same index.
        QCOMPARE(LABEL_SIZES.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const LabelSize &size = LABEL_SIZES[i];
            QCOMPARE(size.label, QString::fromLatin1(expected[i].label));
            QCOMPARE(size.width, expected[i].width);
            QCOMPARE(size.height, expected[i].height);
            // The renderer (effective height) and the designer (stored height) agree on every preset.
            const PrinterSettings settings = printer(size.width, size.height);
            QCOMPARE(isCompactLabel(size.width, effectiveLabelHeight(settings)), expected[i].compact);
            // For the two continuous sizes this passes an empty height, while the line above
            // passes 99 or 46; neither may come out compact.
            QCOMPARE(isCompactLabel(size.width, size.height), expected[i].compact);
        }

        // The same table without the two continuous entries and in the same order.
        QStringList dieCut;
        for (const LabelSize &size : DIE_CUT_SIZES)
            dieCut.append(size.label);
        QCOMPARE(dieCut,
            QStringList({ "62mm x 100mm", "62mm x 29mm", "54mm x 100mm", "38mm x 90mm", "29mm x 90mm", "29mm x 62mm",
                "102mm x 152mm", "102mm x 51mm" }));
        // The widths of the two continuous entries, in their order in the table.
        QCOMPARE(TAPE_WIDTHS, QList<int>({ 62, 29 }));
        QCOMPARE(BADGE_LENGTH_PRESETS, QList<int>({ 40, 60, 100 }));
    }

    // These ids and keys are stored in records or used to look up translations, so changing one is
    // a change to the data and not just to a text. The order is checked along with the content.
    void vocabularies()
    {
        QStringList switches;
        for (const ElementSwitch &element : ELEMENT_SWITCHES) {
            switches.append(QString::fromLatin1(element.key));
            // The translation key is derived from the switch's key: "showEmail" has to go with
            // "config.showEmail".
            QCOMPARE(QString::fromLatin1(element.labelKey), QStringLiteral("config.") + element.key);
        }
        QCOMPARE(switches,
            QStringList({ "showProfilePicture", "showPosition", "showCompanyName", "showCompanyLogo", "showCompanyType",
                "showEmail", "showEventLogo", "showEventName", "showEventDate", "showQrCode" }));
        // The elements that have no place on a compact label; here, too, the order is fixed.
        QCOMPARE(QString::fromLatin1(COMPACT_HIDDEN_ELEMENTS[0]), QStringLiteral("showProfilePicture"));
        QCOMPARE(QString::fromLatin1(COMPACT_HIDDEN_ELEMENTS[1]), QStringLiteral("showEventDate"));

        QCOMPARE(TEMPLATES.size(), 2);
        QCOMPARE(TEMPLATES[0].id, QStringLiteral("classic"));
        QCOMPARE(TEMPLATES[0].name, QStringLiteral("Classic"));
        QCOMPARE(TEMPLATES[0].description, QStringLiteral("Centered layout with color accent bars"));
        QCOMPARE(TEMPLATES[1].id, QStringLiteral("modern"));
        QCOMPARE(TEMPLATES[1].name, QStringLiteral("Modern"));
        QCOMPARE(TEMPLATES[1].description, QStringLiteral("Side accent stripe with left-aligned, bold typography"));

        QStringList formats;
        // Puts id and label one after the other into a single list, so one comparison covers both
        // and their pairing. Each label shows 15 June 2026 in its own format.
        for (const DateFormatInfo &format : DATE_FORMATS)
            formats << format.id << format.label;
        QCOMPARE(formats,
            QStringList({ "dd.MM.yyyy", "15.06.2026 (German)", "MM/dd/yyyy", "06/15/2026 (US)", "yyyy-MM-dd",
                "2026-06-15 (ISO)", "dd MMM yyyy", "15 Jun 2026 (International)" }));
    }

    void templateIds_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("classic") << "classic"
                                 << "classic";
        QTest::newRow("modern") << "modern"
                                << "modern";
        // Two ids that old records may hold are mapped to the present ones. Whether a label is
        // compact now follows from its size, not from its template.
        QTest::newRow("old compact") << "compact"
                                     << "classic";
        QTest::newRow("old compact-modern") << "compact-modern"
                                            << "modern";
        // An id that is not known comes back as it is and is not replaced by a default here.
        QTest::newRow("unknown kept") << "futuristic"
                                      << "futuristic";
        // The comparison is case-sensitive, so this is not the old id and stays unchanged.
        QTest::newRow("case matters") << "Compact"
                                      << "Compact";
        QTest::newRow("empty") << ""
                               << "";
    }

    void templateIds()
    {
        QFETCH(QString, stored);
        QFETCH(QString, resolved);
        QCOMPARE(resolveTemplateId(stored), resolved);
    }

    void eventDate_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // 09:00 at +02:00 is 07:00 UTC, the same day in both, so these rows test the format and
        // not the zone.
        const QString june = QStringLiteral("2026-06-15T09:00:00+02:00");
        QTest::newRow("german") << june << "dd.MM.yyyy"
                                << "15.06.2026";
        QTest::newRow("us") << june << "MM/dd/yyyy"
                            << "06/15/2026";
        QTest::newRow("iso") << june << "yyyy-MM-dd"
                             << "2026-06-15";
        QTest::newRow("international") << june << "dd MMM yyyy"
                                       << "15 Jun 2026";
        // An empty format, as in a record that never stored one, falls back to the German form.
        QTest::newRow("empty format is german") << june << ""
                                                << "15.06.2026";
        // September is shortened to four letters, unlike the other months tested here, which have
        // three.
        QTest::newRow("september abbreviated sept") << "2026-09-05T12:00:00Z"
                                                    << "dd MMM yyyy"
                                                    << "05 Sept 2026";
        QTest::newRow("may") << "2026-05-01T12:00:00Z"
                             << "dd MMM yyyy"
                             << "01 May 2026";
        QTest::newRow("december") << "2026-12-31T12:00:00Z"
                                  << "dd MMM yyyy"
                                  << "31 Dec 2026";
        // An unknown format is not interpreted: "d/M/yy" yields neither slashes nor a short year
        // but the fixed form day.month.year without leading zeros.
        QTest::newRow("unknown format, no leading zeros") << "2026-01-05T12:00:00Z"
                                                          << "d/M/yy"
                                                          << "5.1.2026";
        QTest::newRow("unknown format june") << june << "long"
                                             << "15.6.2026";
        QTest::newRow("date only is midnight utc") << "2026-06-15"
                                                   << "dd.MM.yyyy"
                                                   << "15.06.2026";
        // 22:30 UTC on the day before, so the date printed is that of the local zone and not the
        // one written in the value.
        QTest::newRow("half past midnight at utc+2") << "2026-06-15T00:30:00+02:00"
                                                     << "dd.MM.yyyy"
                                                     << "14.06.2026";
        // The other way round: 01:30 UTC on the following day.
        QTest::newRow("late evening at utc-2") << "2026-06-14T23:30:00-02:00"
                                               << "yyyy-MM-dd"
                                               << "2026-06-15";
        QTest::newRow("zulu with milliseconds") << "2026-06-15T23:59:59.999Z"
                                                << "dd.MM.yyyy"
                                                << "15.06.2026";
        // More fraction digits than milliseconds must not make the value unreadable.
        QTest::newRow("zulu with microseconds") << "2026-06-15T10:00:00.123456Z"
                                                << "dd.MM.yyyy"
                                                << "15.06.2026";
        QTest::newRow("without seconds") << "2026-06-15T10:00+02:00"
                                         << "dd.MM.yyyy"
                                         << "15.06.2026";
        QTest::newRow("without offset is local") << "2026-06-15T00:30:00"
                                                 << "dd.MM.yyyy"
                                                 << "15.06.2026";
        // A value that cannot be read as a date is returned unchanged, so the badge still shows
        // what was entered.
        QTest::newRow("not a date") << "next Tuesday"
                                    << "dd.MM.yyyy"
                                    << "next Tuesday";
        QTest::newRow("empty value") << ""
                                     << "dd.MM.yyyy"
                                     << "";
        // 30 February is not carried over into March; it counts as unreadable and comes back as
        // written, whatever the format.
        QTest::newRow("impossible day") << "2026-02-30"
                                        << "dd.MM.yyyy"
                                        << "2026-02-30";
        QTest::newRow("impossible month") << "2026-13-01T10:00:00Z"
                                          << "dd MMM yyyy"
                                          << "2026-13-01T10:00:00Z";
    }

    void eventDate()
    {
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(formatEventDate(value, format), expected);
    }

    void eventDateWestOfUtc()
    {
        // UTC-4: a date-only value is midnight UTC, the evening before here; a value without offset is local.
        setZone("XST4");
        // Runs on every way out of the function. A failing QCOMPARE returns at once, and a plain
        // call at the end would then leave the zone changed for the tests that follow.
        const auto restore = qScopeGuard([] { setZone("UTC"); });
        // Midnight UTC is 20:00 on the 14th here.
        QCOMPARE(
            formatEventDate(QStringLiteral("2026-06-15"), QStringLiteral("dd.MM.yyyy")), QStringLiteral("14.06.2026"));
        // Has no offset, so it is already local time and keeps its day.
        QCOMPARE(formatEventDate(QStringLiteral("2026-06-15T00:30:00"), QStringLiteral("dd.MM.yyyy")),
            QStringLiteral("15.06.2026"));
        // 02:00 UTC is 22:00 on the 14th here; "d.M" is an unknown format and gives the plain form
        // with the year.
        QCOMPARE(formatEventDate(QStringLiteral("2026-06-15T02:00:00Z"), QStringLiteral("d.M")),
            QStringLiteral("14.6.2026"));
    }

    // A local time the clock skips is read as the next one it shows, not printed raw.
    void eventDateInTheDaylightSavingGap_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // On this day the clocks go from 02:00 straight to 03:00, so 02:30 is never shown.
        QTest::newRow("Berlin spring forward") << QByteArray("Europe/Berlin") << "2026-03-29T02:30:00"
                                               << "dd.MM.yyyy"
                                               << "29.03.2026";
        QTest::newRow("with milliseconds") << QByteArray("Europe/Berlin") << "2026-03-29T02:00:00.500"
                                           << "dd MMM yyyy"
                                           << "29 Mar 2026";
        // Here the gap begins at midnight. Resolving it backwards would land on 7 March, so this
        // row shows the direction, which the Berlin rows cannot.
        QTest::newRow("gap at midnight") << QByteArray("America/Havana") << "2026-03-08T00:30:00"
                                         << "MM/dd/yyyy"
                                         << "03/08/2026";
    }
    void eventDateInTheDaylightSavingGap()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // The named zones come from the system's time zone data, unlike the rule spelled out in
        // "XST4".
        setZone(zone.constData());
        const auto restore = qScopeGuard([] { setZone("UTC"); });
        QCOMPARE(formatEventDate(value, format), expected);
    }

    void roundTripKeepsUnknownFields()
    {
        // Contains keys the program has no field for at each level: "theme" at the top,
        // "showSponsor" in the config, "paperTray" and "printerName" in the printer part.
        const QJsonObject stored = parse(R"({
            "templateId": "modern", "dateFormat": "dd MMM yyyy", "theme": {"variant": 2},
            "config": {"showProfilePicture": false, "showPosition": true, "showCompanyName": true,
                       "showCompanyLogo": true, "showCompanyType": false, "showEmail": true, "showEventLogo": false,
                       "showEventName": true, "showEventDate": false, "showQrCode": true, "showSponsor": true},
            "printer": {"printerNames": ["Brother QL-820NWB", "Zebra ZD421"], "printerStrategy": "duplicate",
                        "labelWidth": 102, "labelHeight": 51, "labelType": "die-cut", "copies": 3,
                        "blackAndWhite": true, "rotate": false, "paperTray": "upper", "printerName": "old"}})");
        const BadgeSettings settings = BadgeSettings::fromJson(stored);
        QCOMPARE(settings.templateId, QStringLiteral("modern"));
        QCOMPARE(settings.config.showCompanyLogo, true);
        QCOMPARE(settings.config.showProfilePicture, false);
        QCOMPARE(settings.printer.printerNames, QStringList({ "Brother QL-820NWB", "Zebra ZD421" }));
        QCOMPARE(settings.printer.labelHeight, std::optional<int>(51));
        QCOMPARE(settings.printer.labelType, std::optional<QString>("die-cut"));
        QCOMPARE(settings.printer.copies, 3);
        // Equal as a whole: nothing lost, nothing added, and the unknown keys still in their
        // places.
        QCOMPARE(settings.toJson(), stored);

        // A change rebuilt from the record keeps what this program does not know.
        BadgeSettings changed = settings;
        changed.printer.rotate = true;
        changed.config.showEmail = false;
        const QJsonObject rewritten = changed.toJson();
        QCOMPARE(rewritten.value("theme"), stored.value("theme"));
        QCOMPARE(rewritten.value("config").toObject().value("showSponsor"), QJsonValue(true));
        // The fields win over the values that were read: the record said true, the changed field
        // says false, and false is written.
        QCOMPARE(rewritten.value("config").toObject().value("showEmail"), QJsonValue(false));
        QCOMPARE(rewritten.value("printer").toObject().value("paperTray"), QJsonValue("upper"));
        QCOMPARE(rewritten.value("printer").toObject().value("rotate"), QJsonValue(true));
    }

    void storedRecordIsNotMergedWithDefaults()
    {
        // Leaves out the template, the date format and nearly all switches, to show what a missing
        // key turns into.
        const BadgeSettings settings = BadgeSettings::fromJson(parse(R"({
            "config": {"showEmail": true},
            "printer": {"printerNames": ["Brother"], "printerStrategy": "round-robin", "labelWidth": 62}})"));
        QCOMPARE(settings.config.showEmail, true);
        // Walks the table of switches and reads each through its member pointer, so a switch added
        // to the table is covered without a change here.
        for (const ElementSwitch &element : ELEMENT_SWITCHES)
            if (QLatin1String(element.key) != QLatin1String("showEmail"))
                QVERIFY2(!(settings.config.*element.field), element.key);
        // Empty and not "classic": the defaults belong to a new record and are not mixed into a
        // stored one.
        QCOMPARE(settings.templateId, QString());
        QCOMPARE(settings.dateFormat, QString());
        QCOMPARE(settings.printer.labelHeight, std::nullopt);
        QCOMPARE(settings.printer.labelType, std::nullopt);
        // 0 where the default record has 1, so a missing count can be told from a stored one.
        QCOMPARE(settings.printer.copies, 0);
        QCOMPARE(settings.printer.blackAndWhite, false);
        QCOMPARE(settings.printer.rotate, false);
        // The record still draws: missing id and format fall back where they are used.
        QCOMPARE(resolveTemplateId(settings.templateId), QString());
        QCOMPARE(formatEventDate(QStringLiteral("2026-06-15"), settings.dateFormat), QStringLiteral("15.06.2026"));

        // An empty object is accepted and gives empty or zero values, with every switch checked
        // here off.
        const BadgeSettings empty = BadgeSettings::fromJson(QJsonObject());
        QCOMPARE(empty.printer.printerNames, QStringList());
        QCOMPARE(empty.printer.labelWidth, 0);
        QCOMPARE(empty.config.showQrCode, false);
        // A record without a strategy is written back without one, not with an empty text.
        QVERIFY(!empty.printer.toJson().contains("printerStrategy"));
    }

    void fractionalSizesRoundInsteadOfVanishing()
    {
        // 61.6 becomes 62 and 28.5 becomes 29, so a half is rounded up. Reading such a number
        // strictly as an integer would give 0 for the width and no height at all.
        const PrinterSettings printer = PrinterSettings::fromJson(
                parse(R"({"labelWidth": 61.6, "labelHeight": 28.5, "copies": 2.0})"));
        QCOMPARE(printer.labelWidth, 62);
        QCOMPARE(printer.labelHeight, std::optional<int>(29));
        QCOMPARE(printer.copies, 2);
    }

    // The numbers are texts, because they are pasted into the JSON and have to arrive there
    // exactly as written.
    void numbersBeyondIntReadAsNoNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("huge") << "5.5e114";
        QTest::newRow("huge negative") << "-1e20";
        // Smaller than the first number outside the range, but rounding takes it to 2147483648,
        // one past the largest int. The range therefore has to be checked after rounding.
        QTest::newRow("rounds past the largest int") << "2147483647.5";
    }
    void numbersBeyondIntReadAsNoNumber()
    {
        QFETCH(QString, number);
        // arg() replaces all three places marked %1 at once. The temporary bytes live until the
        // whole expression is done, so parse can still read them.
        const PrinterSettings printer = PrinterSettings::fromJson(parse(
            QStringLiteral(R"({"labelWidth": %1, "labelHeight": %1, "copies": %1})").arg(number).toUtf8().constData()));
        // Treated as if the key held no number: 0 for width and copies, no value for the height,
        // which then means automatic length.
        QCOMPARE(printer.labelWidth, 0);
        QCOMPARE(printer.labelHeight, std::nullopt);
        QCOMPARE(printer.copies, 0);
        // The other end of the range: this rounds to -2147483648, which is still an int and is
        // kept. It is written as a subtraction because 2147483648 alone does not fit into an int.
        QCOMPARE(PrinterSettings::fromJson(parse(R"({"labelWidth": -2147483648.4})")).labelWidth, -2147483647 - 1);
    }
};

// Written out instead of using a Qt Test main macro, since the zone has to be set before the
// application object exists and work has to be drained after the run.
int main(int argc, char **argv)
{
    // Dates are written in local time; pin the zone before anything reads it.
    setZone("UTC");
    QCoreApplication app(argc, argv);
    lumbra::test::Guarded<TestBadgeSettings> test;
    // The number of failures, kept in a variable so that it can still be returned after the
    // draining.
    const int status = QTest::qExec(&test, argc, argv);
    // Comes after the last test but before app is destroyed at the end of main, so pending work
    // still finds an application object.
    lumbra::test::drainPendingWork();
    return status;
}

#include "tst_badgesettings.moc"
