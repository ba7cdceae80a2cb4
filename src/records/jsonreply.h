#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>

namespace lumbra::records {

// Any JSON text, scalars included. Throws Error with the parser's message when it is not JSON.
QJsonValue parseJson(const QByteArray &body);

// The same on the worker pool, so that a large reply does not hold up the interface thread.
QCoro::Task<QJsonValue> parseJsonOnPool(QByteArray body);

// Text of a JSON value: a text as it is, a number in its shortest form without a fraction when it
// is whole ("7", "42.5"), anything else the empty text.
QString jsonText(const QJsonValue &value);

} // namespace lumbra::records
