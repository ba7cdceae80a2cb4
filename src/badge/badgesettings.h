#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lumbra::badge {

// Element switches. A switch missing from a stored record reads as false (the stored record
// replaces the defaults whole).
struct BadgeConfig
{
    bool showProfilePicture = true;
    bool showPosition = true;
    bool showCompanyName = true;
    bool showCompanyLogo = false;
    bool showCompanyType = true;
    bool showEmail = false;
    bool showEventLogo = true;
    bool showEventName = true;
    bool showEventDate = true;
    bool showQrCode = true;
    QJsonObject extra; // members this program does not know, kept on rewrite

    static BadgeConfig fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const BadgeConfig &other) const { return toJson() == other.toJson(); }
};

struct PrinterSettings
{
    QStringList printerNames;
    QString printerStrategy = QStringLiteral("round-robin");
    int labelWidth = 62;
    std::optional<int> labelHeight; // none: continuous tape of automatic length
    std::optional<QString> labelType; // "die-cut" or "continuous"; none: derived by labelTypeOf
    int copies = 1;
    bool blackAndWhite = false;
    bool rotate = false;
    QJsonObject extra;

    static PrinterSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const PrinterSettings &other) const { return toJson() == other.toJson(); }
};

struct BadgeSettings
{
    QString templateId = QStringLiteral("classic");
    BadgeConfig config;
    QString dateFormat = QStringLiteral("dd.MM.yyyy");
    PrinterSettings printer;
    QJsonObject extra;

    static BadgeSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    bool operator==(const BadgeSettings &other) const { return toJson() == other.toJson(); }
};

extern const BadgeSettings DEFAULT_BADGE_SETTINGS;

struct ElementSwitch
{
    const char *key;       // field of BadgeConfig and stored member name
    const char *labelKey;  // dictionary key of its label
    bool BadgeConfig::*field;
};
extern const std::array<ElementSwitch, 10> ELEMENT_SWITCHES;
extern const std::array<const char *, 2> COMPACT_HIDDEN_ELEMENTS;

struct LabelSize
{
    QString label;
    int width;
    std::optional<int> height;
};
extern const QList<LabelSize> LABEL_SIZES;
extern const QList<LabelSize> DIE_CUT_SIZES;
extern const QList<int> TAPE_WIDTHS;
extern const QList<int> BADGE_LENGTH_PRESETS;

struct TemplateInfo
{
    QString id;
    QString name;
    QString description;
};
extern const QList<TemplateInfo> TEMPLATES;

struct DateFormatInfo
{
    QString id;
    QString label;
};
extern const QList<DateFormatInfo> DATE_FORMATS;

inline constexpr double AUTO_LENGTH_FACTOR = 1.6;

// labelHeight, or labelWidth x 1.6 rounded half up for continuous tape of automatic length.
int effectiveLabelHeight(const PrinterSettings &printer);
int autoLabelLength(int width);
QString labelTypeOf(const PrinterSettings &printer);
bool isCompactLabel(double width, std::optional<double> height);
QString resolveTemplateId(const QString &templateId);
// The event's start value in the computer's local time zone by the chosen format; unparsable values
// are returned unchanged.
QString formatEventDate(const QString &value, const QString &dateFormat);

} // namespace lumbra::badge
