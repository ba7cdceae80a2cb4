#include "records/jsonreply.h"

#include "native/error.h"

#include <QCoro/QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QtConcurrent>

#include <cmath>
#include <memory>

namespace lumbra::records {

namespace {

struct Parsed {
    QJsonValue value;
    QString error;
};

Parsed parse(const QByteArray &body)
{
    // QJsonDocument takes only objects and arrays at the top; a one-element list admits scalars too.
    QByteArray wrapped;
    wrapped.reserve(body.size() + 2);
    wrapped.append('[').append(body).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError)
        return {
            {},
            QStringLiteral("JSON parse error: %1 at offset %2").arg(error.errorString()).arg(qMax(0, error.offset - 1))
        };
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return { {},
            QStringLiteral("JSON parse error: %1")
                .arg(array.isEmpty() ? QStringLiteral("empty body")
                                     : QStringLiteral("garbage at the end of the document")) };
    return { array.first(), {} };
}

std::shared_ptr<Parsed> parseShared(const QByteArray &body)
{
    return std::make_shared<Parsed>(parse(body));
}

} // namespace

QJsonValue parseJson(const QByteArray &body)
{
    Parsed parsed = parse(body);
    if (!parsed.error.isEmpty())
        throw Error(parsed.error);
    return parsed.value;
}

QCoro::Task<QJsonValue> parseJsonOnPool(QByteArray body)
{
    // The result comes in a holder that is emptied here: the future keeps its own copy until it is
    // released later on this thread, and freeing a large document there would stall the interface.
    const QFuture<std::shared_ptr<Parsed>> future = QtConcurrent::run(parseShared, std::move(body));
    const std::shared_ptr<Parsed> parsed = co_await future;
    const QString error = std::move(parsed->error);
    QJsonValue value = std::move(parsed->value);
    parsed->value = QJsonValue();
    if (!error.isEmpty())
        throw Error(error);
    co_return value;
}

QString jsonText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return {};
    const double number = value.toDouble();
    if (std::trunc(number) == number && std::abs(number) < 1e18)
        return QString::number(static_cast<qint64>(number));
    return QString::number(number, 'g', QLocale::FloatingPointShortest);
}

} // namespace lumbra::records
