/*
 * Converts between Qt's JSON values, whose objects are sorted by key, and ordered_json, which
 * keeps the order of insertion. toOrderedJson walks a value recursively beside its earlier
 * version, which lends only its order: the data comes from the new value. toQJson goes the other
 * way, and the member order is lost there.
 */
#include "storage/orderedjson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

namespace lumbra::storage {

namespace {

const std::vector<FieldOrder> noOrder;

ordered_json number(const QJsonValue &value)
{
    // Integers that Qt holds as such arrive as LongLong and are passed on without a detour through
    // double.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return ordered_json(variant.toLongLong());
    // Whole numbers are written without a fraction, as the Qt writer did.
    const double number = value.toDouble();
    // Below this bound, which is 2 to the power 53, a whole double converts to an integer exactly:
    // 3.0 is written as 3, while 2.5 stays a fraction.
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
        return ordered_json(static_cast<qint64>(number));
    return ordered_json(number);
}

} // namespace

ordered_json toOrderedJson(const QJsonValue &value, const ordered_json &previous, const std::vector<FieldOrder> &made)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return ordered_json(value.toBool());
    case QJsonValue::Double:
        return number(value);
    case QJsonValue::String:
        return ordered_json(value.toString().toStdString());
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        ordered_json result = ordered_json::array();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Elements are paired by position. One beyond the end of the earlier list gets null as
            // its earlier version.
            const bool hadOne = previous.is_array() && size_t(i) < previous.size();
            result.push_back(toOrderedJson(array.at(i), hadOne ? previous.at(size_t(i)) : ordered_json(), noOrder));
        }
        return result;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        const ordered_json none;
        const auto earlier = [&previous, &none](const QString &key) -> const ordered_json & {
            if (!previous.is_object())
                return none;
            const auto found = previous.find(key.toStdString());
            return found == previous.end() ? none : *found;
        };
        ordered_json result = ordered_json::object();
        const auto add = [&](const QString &key, const std::vector<FieldOrder> &fields) {
            const std::string name = key.toStdString();
            // The first add of a key fixes its place and later ones do nothing. A member that the
            // new object lacks is not brought back.
            if (object.contains(key) && !result.contains(name))
                result[name] = toOrderedJson(object.value(key), earlier(key), fields);
        };
        // With id and name in made, note and name in previous, and a new object of extra, id, name
        // and note, the result is id, name, note, extra.
        for (const FieldOrder &field : made)
            add(field.key, field.fields);
        if (previous.is_object())
            for (const auto &item : previous.items())
                add(QString::fromStdString(item.key()), noOrder);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            add(it.key(), noOrder);
        return result;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return ordered_json();
}

QJsonValue toQJson(const ordered_json &value)
{
    switch (value.type()) {
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return QJsonValue(qint64(value.get<std::int64_t>()));
    case ordered_json::value_t::number_unsigned:
        // QJsonValue has no unsigned type, so the number goes through double.
        return QJsonValue(double(value.get<std::uint64_t>()));
    case ordered_json::value_t::number_float:
        return value.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case ordered_json::value_t::array: {
        QJsonArray array;
        for (const ordered_json &item : value)
            array.append(toQJson(item));
        return array;
    }
    case ordered_json::value_t::object: {
        QJsonObject object;
        for (const auto &item : value.items())
            object.insert(QString::fromStdString(item.key()), toQJson(item.value()));
        return object;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

} // namespace lumbra::storage
