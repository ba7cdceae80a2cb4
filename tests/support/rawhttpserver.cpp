/*
 * Sends one fixed HTTP reply per connection, with a filler body fed out only as fast as the client
 * reads it. Incoming data is gathered until the blank line that ends the request head; then the
 * reply head is written and pump() starts the body. Each bytesWritten signal calls pump() again
 * until the body is out and the connection can be closed. The progress of a connection lives in a
 * heap record, which the disconnected handler frees.
 */
#include "support/rawhttpserver.h"

#include <QTcpSocket>

namespace lumbra::test {

namespace {

constexpr qint64 chunkSize = 64 * 1024;
// Bytes kept queued on a socket; more only once the client has taken some.
constexpr qint64 queuedBytes = 1024 * 1024;

} // namespace

RawHttpServer::RawHttpServer(Reply reply, QObject *parent) : QObject(parent), m_reply(std::move(reply))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto *connection = new Connection { socket };
            m_connections.append(connection);
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { onReadyRead(connection); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] { pump(connection); });
            connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
                m_connections.removeOne(connection);
                // Deleted later, because the socket is still emitting this signal.
                connection->socket->deleteLater();
                delete connection;
            });
        }
    });
}

RawHttpServer::~RawHttpServer()
{
    qDeleteAll(m_connections);
}

bool RawHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString RawHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://localhost:%1%2").arg(m_server.serverPort()).arg(path);
}

void RawHttpServer::onReadyRead(Connection *connection)
{
    connection->request += connection->socket->readAll();
    // The flag is never reset, so further data on the same connection gets no second reply.
    if (connection->answering || !connection->request.contains("\r\n\r\n"))
        return;
    connection->answering = true;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + m_reply.contentType + "\r\n";
    if (m_reply.contentLength)
        head += "Content-Length: " + QByteArray::number(*m_reply.contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection->socket->write(head);
    pump(connection);
}

void RawHttpServer::pump(Connection *connection)
{
    if (!connection->answering || connection->socket->state() != QAbstractSocket::ConnectedState)
        return;
    static const QByteArray chunk(chunkSize, 'x');
    // A body of 100000 bytes goes out as 65536 and then 34464. The queue is checked before each
    // write, so it can pass the limit by less than one chunk.
    while (connection->sent < m_reply.bodyBytes && connection->socket->bytesToWrite() < queuedBytes) {
        const qint64 size = qMin(chunkSize, m_reply.bodyBytes - connection->sent);
        connection->socket->write(chunk.constData(), size);
        connection->sent += size;
        m_sent += size;
    }
    // With an empty body the head is still queued on the first call, so the close waits for
    // bytesWritten.
    if (connection->sent >= m_reply.bodyBytes && connection->socket->bytesToWrite() == 0)
        connection->socket->disconnectFromHost();
}

} // namespace lumbra::test
