#pragma once

#include "sampledata.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace lumbra::demo {

using DemoHeaders = QList<QPair<QByteArray, QByteArray>>;

struct LoggedRequest {
    QByteArray method;
    QString target; // path and query as received
    QString path;
    DemoHeaders headers;
    QByteArray body;
    int status = 0; // of the reply that was sent

    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct ScriptedReply {
    ScriptedReply(int status = 200, QByteArray body = {}, DemoHeaders headers = {}, int times = -1)
        : status(status), body(std::move(body)), headers(std::move(headers)), times(times)
    {
    }
    int status;
    QByteArray body;
    DemoHeaders headers;
    int times; // how many requests it answers; -1 until the scripts are cleared
};

struct DemoPlatformOptions {
    DemoDataOptions data;
    int tokenLifetimeSeconds = 900;
    QString minimumVersion = QStringLiteral("0.1.0");
};

// A stand-in platform on localhost: configuration document, login with and without a one-time
// code, token renewal, events, participants, theme, scanned tickets and their pictures, plus a scan
// simulator. For tests it can answer chosen requests with scripted replies and logs every request.
class DemoPlatform : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit DemoPlatform(DemoPlatformOptions options = {}, QObject *parent = nullptr);

    // Listens on the loopback addresses (0: any free port) and builds the sample data for that
    // address. Returns the port, or 0 when it cannot listen.
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    QString origin() const; // http://localhost:PORT, also the API base address

    const DemoData &data() const { return m_data; }
    const DemoPlatformOptions &options() const { return m_options; }

    // A scripted reply answers requests of that method ("" for any) whose path, or path and query
    // when the target holds a "?", equals `target` (or begins with it, for a target ending in "*").
    // The oldest script with requests left wins.
    void script(const QByteArray &method, const QString &target, ScriptedReply reply);
    void clearScripts();
    // Holds every reply to requests with that path back for a while (scripted ones too).
    void setDelay(const QString &path, int milliseconds);
    // Like a back end that reads its data late: requests with that path are answered with the data
    // as it is `milliseconds` after they arrived.
    void setLateAnswer(const QString &path, int milliseconds);
    // Moves the platform's clock (scan times and the Date header of replies) by that much.
    void setClockOffset(qint64 milliseconds) { m_clockOffsetMs = milliseconds; }
    QDateTime now() const;
    // Stops answering for a while, as a platform whose back end hangs: a request that comes in
    // meanwhile (the /demo/ controls excepted) is never answered, its connection left open; those
    // that come after the stall are answered as usual.
    void stallFor(int milliseconds);
    bool isStalled() const;
    // Goes away for a while, as a platform that is down: its open connections are dropped and its
    // port is closed, so a connection meanwhile is refused; then it listens on the same port again.
    void refuseFor(int milliseconds);
    bool isRefusing() const { return m_refusing; }
    // Answers every request (the /demo/ controls excepted) this much later than it would (0: on time).
    void setLatency(int milliseconds) { m_latency = milliseconds; }

    QList<LoggedRequest> requests() const { return m_log; }
    QList<LoggedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_log.clear(); }

    // Sessions without the login round trip, and their forced expiry.
    QString issueAccessToken(const QString &username);
    QString issueRefreshToken(const QString &username);
    void expireAccessTokens();

    // Marks a valid, not yet scanned ticket as scanned now; the ticket record, or none.
    std::optional<QJsonObject> scanTicket(const QString &ticketId);
    std::optional<QJsonObject> scanRandomTicket(const QString &eventId);
    // Scans a random ticket of the event every `seconds` (0 stops); with a burst, also `burst`
    // tickets at once every `burstEverySeconds`.
    void startScanning(int seconds, const QString &eventId, int burst = 0, int burstEverySeconds = 0);
    // Every ticket scanned so far, oldest first: event, ticket, its holder and the time.
    QJsonArray scanLog() const;

    // For `forSeconds` of every `everySeconds`, closes the listening sockets and drops each request
    // that still arrives on an open connection (the /demo/ controls excepted), as a platform that
    // drops off the network. 0 stops.
    void refuseConnections(int everySeconds, int forSeconds);

Q_SIGNALS:
    void requestLogged(const lumbra::demo::LoggedRequest &request);
    void ticketScanned(const QString &eventId, const QJsonObject &ticket);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply {
        Reply(int status = 200, QByteArray body = {}, QByteArray contentType = "application/json",
            DemoHeaders headers = {})
            : status(status), body(std::move(body)), contentType(std::move(contentType)), headers(std::move(headers))
        {
        }
        int status;
        QByteArray body;
        QByteArray contentType;
        DemoHeaders headers;
    };
    struct Script {
        QByteArray method;
        QString target;
        ScriptedReply reply;
    };
    struct TicketPlace {
        QString eventId;
        int participant = 0;
        int ticket = 0;
    };

    Reply answer(const LoggedRequest &request);
    std::optional<Reply> scripted(const LoggedRequest &request);
    std::optional<Reply> checkSession(const LoggedRequest &request);
    Reply login(const LoggedRequest &request);
    Reply renew(const LoggedRequest &request);
    Reply myEvents(const LoggedRequest &request);
    Reply participants(const QString &eventId);
    Reply scannedTickets(const QString &eventId, const LoggedRequest &request);
    Reply media(const QString &path);
    void indexTickets();
    std::optional<QJsonObject> event(const QString &id) const;

    DemoPlatformOptions m_options;
    DemoData m_data;
    quint16 m_port = 0;
    QList<Script> m_scripts;
    QHash<QString, int> m_delays;
    QHash<QString, int> m_lateAnswers;
    qint64 m_clockOffsetMs = 0;
    QDeadlineTimer m_outageEnd { 0 };
    struct HeldRequest {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> connection;
    };
    QDeadlineTimer m_stallEnd { QDeadlineTimer::Forever };
    bool m_stalled = false;
    QList<HeldRequest> m_held; // requests of a stall, kept unanswered while their clients wait
    bool m_refusing = false;
    int m_latency = 0;
    QList<LoggedRequest> m_log;
    QHash<QString, QPair<QString, qint64>> m_accessTokens; // token -> user, expiry (ms since epoch)
    QHash<QString, QString> m_refreshTokens; // token -> user
    QHash<QString, TicketPlace> m_tickets;
    QHash<QString, QByteArray> m_mediaCache;
    QTimer m_scanTimer;
    QTimer m_burstTimer;
    int m_burst = 0;
    QString m_scanEvent;
    QJsonArray m_scanLog;
    QTimer m_refuseTimer;
    int m_refuseForMs = 0;
};

} // namespace lumbra::demo
