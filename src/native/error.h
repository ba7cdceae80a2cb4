#pragma once

#include <QString>
#include <exception>

namespace lumbra {

// The one error type: an operation fails by throwing this with one message text. An HTTP transport
// failure carries an empty message, and the screens then show their own fixed text.
class Error : public std::exception
{
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) { }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace lumbra
