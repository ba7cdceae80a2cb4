#pragma once

#include <QJsonValue>
#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace lumbra::storage {

using nlohmann::ordered_json;

// The members of a record in the order it is made, each with the order of its own members.
struct FieldOrder {
    QString key;
    std::vector<FieldOrder> fields;
};

// A value as it is written to a store file: an object's known members first, in the order given,
// then the members it had before (in previous) in the order they had there, then any others. Lists
// take the order of their elements' earlier versions the same way.
ordered_json toOrderedJson(const QJsonValue &value, const ordered_json &previous, const std::vector<FieldOrder> &made);

// A stored value for the records' readers. Nesting is bounded by the reader of the file.
QJsonValue toQJson(const ordered_json &value);

} // namespace lumbra::storage
