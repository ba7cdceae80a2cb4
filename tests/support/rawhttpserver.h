#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace lumbra::test {

// A bare HTTP/1.1 server on localhost for replies QHttpServer cannot give: a body that keeps coming
// (up to a bound the test sets, so a client without a limit still ends) or a Content-Length far
// beyond what follows. Every request gets the same 200 answer, whatever its path.
class RawHttpServer : public QObject {
public:
    struct Reply {
        QByteArray contentType = "image/png";
        std::optional<qint64> contentLength; // the header's value; none: no header, the body ends at close
        qint64 bodyBytes = 0; // bytes actually sent before the connection is closed
    };

    explicit RawHttpServer(Reply reply, QObject *parent = nullptr);
    ~RawHttpServer() override;

    bool listen();
    QString url(const QString &path) const;
    // Body bytes written to all connections so far.
    qint64 bytesSent() const { return m_sent; }

private:
    struct Connection {
        QTcpSocket *socket = nullptr;
        QByteArray request;
        bool answering = false;
        qint64 sent = 0;
    };

    void onReadyRead(Connection *connection);
    void pump(Connection *connection);

    Reply m_reply;
    QTcpServer m_server;
    QList<Connection *> m_connections;
    qint64 m_sent = 0;
};

} // namespace lumbra::test
