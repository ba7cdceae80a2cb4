/*
 * Turns a JSON request into a BadgeRenderRequest, checking field types on the way. The text
 * overload parses and passes its object to the object overload, which starts from a
 * default-constructed request and overwrites the fields that are present. The first value of a
 * wrong type ends the reading with an Error, so the caller never gets a half-filled request. Names
 * that are not read cause no error here; unknownRequestMembers lists them separately.
 */
#include "badge/renderrequestjson.h"

#include "native/error.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace lumbra::badge {

namespace {

// Being noreturn, it lets the readers go on after their type check without an else: what follows
// runs only for a value of the right type.
[[noreturn]] void wrongType(const QString &field, const char *expected)
{
    throw Error(QStringLiteral("Field \"%1\" must be %2").arg(field, QLatin1String(expected)));
}

// QJsonObject::value gives Undefined for a missing key, so a field left out and a field set to
// null count alike.
bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

void readObject(const QJsonObject &object, const char *name, QJsonObject &target)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (absent(value))
        return;
    if (!value.isObject())
        wrongType(QLatin1String(name), "an object");
    target = value.toObject();
}

void readText(const QJsonObject &object, const char *name, QString &target)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (absent(value))
        return;
    if (!value.isString())
        wrongType(QLatin1String(name), "a string");
    target = value.toString();
}

void readOptionalText(const QJsonObject &object, const char *name, std::optional<QString> &target)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (absent(value))
        return;
    if (!value.isString())
        wrongType(QLatin1String(name), "a string or null");
    // An empty string still sets the optional; only a missing or null field leaves it as it was.
    target = value.toString();
}

void readBool(const QJsonObject &object, const char *name, bool &target)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (absent(value))
        return;
    if (!value.isBool())
        wrongType(QLatin1String(name), "true or false");
    target = value.toBool();
}

// Checks the switches before BadgeConfig::fromJson gets the object, so that a wrong one is
// reported with its config prefix. Keys that are no switch pass here and show up in
// unknownRequestMembers.
BadgeConfig readConfig(const QJsonObject &config)
{
    for (const ElementSwitch &element : ELEMENT_SWITCHES) {
        const QJsonValue value = config.value(QLatin1String(element.key));
        if (!value.isUndefined() && !value.isNull() && !value.isBool())
            wrongType(QStringLiteral("config.") + QLatin1String(element.key), "true or false");
    }
    return BadgeConfig::fromJson(config);
}

} // namespace

// Must name the same fields that renderRequestFromJson reads: a field added only there would be
// read and yet reported as unknown.
const QStringList RENDER_REQUEST_MEMBERS { QStringLiteral("participant"), QStringLiteral("event"),
    QStringLiteral("mainColor"), QStringLiteral("logo"), QStringLiteral("config"), QStringLiteral("dateFormat"),
    QStringLiteral("widthMm"), QStringLiteral("heightMm"), QStringLiteral("platformUrl"),
    QStringLiteral("blackAndWhite"), QStringLiteral("rotate"), QStringLiteral("personalization"),
    QStringLiteral("language"), QStringLiteral("templateId") };

QStringList unknownRequestMembers(const QJsonObject &object)
{
    QStringList unknown;
    // QJsonObject iterates in key order, which is what sorts the names; those from config follow
    // the top-level ones.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (!RENDER_REQUEST_MEMBERS.contains(it.key()))
            unknown.append(it.key());
    // toObject gives an empty object when config is missing or of another type, so the loop then
    // adds nothing; renderRequestFromJson reports the wrong type.
    const QJsonObject config = object.value(QLatin1String("config")).toObject();
    for (auto it = config.constBegin(); it != config.constEnd(); ++it) {
        const bool known = std::any_of(ELEMENT_SWITCHES.begin(), ELEMENT_SWITCHES.end(),
            [&it](const ElementSwitch &element) { return it.key() == QLatin1String(element.key); });
        if (!known)
            unknown.append(QStringLiteral("config.") + it.key());
    }
    return unknown;
}

BadgeRenderRequest renderRequestFromJson(const QJsonObject &object)
{
    BadgeRenderRequest request;
    readObject(object, "participant", request.participant);
    readObject(object, "event", request.event);
    readText(object, "mainColor", request.mainColor);
    readOptionalText(object, "logo", request.logo);

    const QJsonValue config = object.value(QLatin1String("config"));
    if (!absent(config)) {
        if (!config.isObject())
            wrongType(QStringLiteral("config"), "an object");
        request.config = readConfig(config.toObject());
    }

    readText(object, "dateFormat", request.dateFormat);

    const QJsonValue width = object.value(QLatin1String("widthMm"));
    if (!absent(width)) {
        // isDouble holds for whole numbers too: 62 and 62.5 pass, the string "62" does not.
        if (!width.isDouble())
            wrongType(QStringLiteral("widthMm"), "a number");
        request.widthMm = width.toDouble();
    }
    const QJsonValue height = object.value(QLatin1String("heightMm"));
    if (!absent(height)) {
        if (!height.isDouble())
            wrongType(QStringLiteral("heightMm"), "a number or null");
        request.heightMm = height.toDouble();
    }

    readOptionalText(object, "platformUrl", request.platformUrl);
    readBool(object, "blackAndWhite", request.blackAndWhite);
    readBool(object, "rotate", request.rotate);
    readOptionalText(object, "personalization", request.personalization);
    readText(object, "language", request.language);
    readText(object, "templateId", request.templateId);
    return request;
}

BadgeRenderRequest renderRequestFromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Checked before isObject, because a failed parse leaves a null document, which would
    // otherwise be reported as a wrong top level.
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("Malformed JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        throw Error(QStringLiteral("The request must be a JSON object"));
    return renderRequestFromJson(document.object());
}

} // namespace lumbra::badge
