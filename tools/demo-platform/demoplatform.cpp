/*
 * Plays the ticket platform on localhost: it serves generated events, participants and scanned
 * tickets over HTTP, with logins and expiring tokens, and can be told to misbehave. listen() must
 * succeed first, since it generates the data and indexes the tickets. Each request then goes
 * through handleRequest(), which records it, may break or hold the connection, and otherwise takes
 * its reply from a matching script or from answer(). Scanning changes the same data the ticket and
 * participant routes read, so clients see new scans when they next ask. Paths under /demo/ control
 * all this and stay reachable while the rest is refused, stalled or out of service.
 */
#include "demoplatform.h"

#include <QDateTime>
#include <QDebug>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QVersionNumber>

#include <memory>

namespace lumbra::demo {

namespace {

// Gives the upper-case names that the routes and the scripts compare with. A method not listed
// becomes "OTHER", which no built-in route accepts.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

// Takes an array or an object. Any other value, null included, is written as an empty object.
QByteArray json(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray message(const QString &text)
{
    return json(QJsonObject { { QStringLiteral("message"), text } });
}

// Two UUIDs without their dashes, 32 hexadecimal digits each, make a token of 64 characters.
QString newToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'))
        + QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'));
}

// The real clock, without the offset that now() adds. Token lifetimes are measured with it, so
// shifting the platform's clock does not expire a session.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The exact time is preferred, and the plain date is used when an event has no time.
// eventStartText() does the same for the start.
QString eventEndText(const QJsonObject &event)
{
    const QString end = event.value(QStringLiteral("endTime")).toString();
    return end.isEmpty() ? event.value(QStringLiteral("endDate")).toString() : end;
}

QString eventStartText(const QJsonObject &event)
{
    const QString start = event.value(QStringLiteral("startTime")).toString();
    return start.isEmpty() ? event.value(QStringLiteral("startDate")).toString() : start;
}

// The newest release the demo manifest names: this program's version, or the minimum when that is newer.
QString latestVersion(const QString &minimumVersion)
{
    const QString current = QStringLiteral("0.6.0");
    // Compares the versions number by number: 0.10.0 is newer than 0.6.0, although it sorts before
    // it as text.
    return QVersionNumber::fromString(minimumVersion) > QVersionNumber::fromString(current) ? minimumVersion : current;
}

QDateTime parseTime(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

} // namespace

// Header names are compared without regard to case, as HTTP requires, and the first match wins. An
// absent header gives nullopt, so a caller can tell it from an empty one.
std::optional<QByteArray> LoggedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Only connects the timers. None of them runs until startScanning() or refuseConnections() starts
// it, and nothing is served before listen().
DemoPlatform::DemoPlatform(DemoPlatformOptions options, QObject *parent)
    : QAbstractHttpServer(parent), m_options(std::move(options))
{
    connect(&m_scanTimer, &QTimer::timeout, this, [this] {
        if (const auto ticket = scanRandomTicket(m_scanEvent))
            qInfo().noquote() << "Scanned ticket" << ticket->value(QStringLiteral("id")).toVariant().toString()
                              << "of event" << m_scanEvent;
    });
    connect(&m_burstTimer, &QTimer::timeout, this, [this] {
        int scanned = 0;
        // Stops early when the event has no ticket left to scan: a burst of 5 with 3 left scans 3,
        // and the log line reports 3.
        while (scanned < m_burst && scanRandomTicket(m_scanEvent))
            ++scanned;
        qInfo().noquote() << "Scanned a burst of" << scanned << "tickets of event" << m_scanEvent;
    });
    // Qt's default timers may be off by 5 percent, which is 3 seconds in a minute. The precise
    // type keeps the refusals at their planned times.
    m_refuseTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refuseTimer, &QTimer::timeout, this, [this] {
        qInfo().noquote() << "Refusing connections for" << m_refuseForMs / 1000 << "s";
        refuseFor(m_refuseForMs);
    });
}

// Returns the port in use, or 0 on failure. Port 0 as the argument lets the system choose, which
// is why the result has to be read back.
quint16 DemoPlatform::listen(quint16 port)
{
    m_port = QAbstractHttpServer::listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        return 0;
    // "localhost" may resolve to ::1 first; answer there too when the system has IPv6.
    auto *v6 = new QTcpServer(this);
    // Uses the port just obtained, so that both addresses answer under the same origin. Failing
    // here is not an error: the platform then serves IPv4 alone.
    if (v6->listen(QHostAddress::LocalHostIPv6, m_port))
        bind(v6);
    else
        delete v6;
    // The data is generated only now because it is given origin(), which contains the port. The
    // index has to follow, as it stores positions inside this data.
    m_data = generateDemoData(m_options.data, origin(), QDateTime::currentDateTimeUtc());
    indexTickets();
    return m_port;
}

QString DemoPlatform::origin() const
{
    return QStringLiteral("http://localhost:%1").arg(m_port);
}

// Scripts are tried in the order they were added and the first match wins, so an earlier broad
// script hides a later narrow one. See scripted() for the forms a target can take.
void DemoPlatform::script(const QByteArray &method, const QString &target, ScriptedReply reply)
{
    m_scripts.append({ method, target, std::move(reply) });
}

// Also drops the delays and late answers set per path. The general latency, a stall and a refusal
// are left as they are.
void DemoPlatform::clearScripts()
{
    m_scripts.clear();
    m_delays.clear();
    m_lateAnswers.clear();
}

// Holds back the answering itself: the reply is worked out and logged only after this time, and so
// shows the data as it is then. setDelay() instead fixes the reply at once and only sends it
// later.
void DemoPlatform::setLateAnswer(const QString &path, int milliseconds)
{
    m_lateAnswers.insert(path, milliseconds);
}

// The platform's own time, used for the Date header and for scannedAt, so a test can make the two
// machines' clocks disagree.
QDateTime DemoPlatform::now() const
{
    return QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs);
}

void DemoPlatform::setDelay(const QString &path, int milliseconds)
{
    m_delays.insert(path, milliseconds);
}

// Replaces a running stall, and 0 ends it. The flag is needed besides the timer because a
// QDeadlineTimer of -1 never expires, while a negative time here has to mean no stall. Requests
// that are already held stay unanswered.
void DemoPlatform::stallFor(int milliseconds)
{
    m_stallEnd = QDeadlineTimer(milliseconds);
    m_stalled = milliseconds > 0;
}

bool DemoPlatform::isStalled() const
{
    return m_stalled && !m_stallEnd.hasExpired();
}

// Closes the listening sockets and breaks the open connections, so clients see a host that refuses
// them. A call during a refusal is ignored and does not lengthen it.
void DemoPlatform::refuseFor(int milliseconds)
{
    if (m_refusing || milliseconds <= 0)
        return;
    m_refusing = true;
    QList<std::pair<QTcpServer *, QHostAddress>> closed;
    for (QTcpServer *server : servers()) {
        // The server's connections are its children.
        for (QTcpSocket *connection : server->findChildren<QTcpSocket *>())
            connection->abort();
        // The address has to be noted before close(), because a closed server no longer reports
        // one. The servers themselves are kept and listen again later.
        closed.append({ server, server->serverAddress() });
        server->close();
    }
    QTimer::singleShot(milliseconds, this, [this, closed] {
        for (const auto &[server, address] : closed)
            if (!server->listen(address, m_port))
                qWarning().noquote() << "Could not listen on" << address.toString() << "port" << m_port << "again";
        // Held requests whose connection has gone can no longer be answered, so their responders
        // are released here.
        m_held.removeIf([](const HeldRequest &held) { return !held.connection; });
        m_refusing = false;
    });
}

// Compares the path alone, still percent-encoded and without the query, and returns copies in the
// order they were logged.
QList<LoggedRequest> DemoPlatform::requestsTo(const QString &path) const
{
    QList<LoggedRequest> matching;
    for (const LoggedRequest &request : m_log)
        if (request.path == path)
            matching.append(request);
    return matching;
}

QString DemoPlatform::issueAccessToken(const QString &username)
{
    const QString token = newToken();
    // Stores the moment of expiry in milliseconds. The lifetime is widened before it is
    // multiplied, since 32 bits would overflow above 2,147,483 seconds, or about 24 days.
    m_accessTokens.insert(token, { username, nowMs() + qint64(m_options.tokenLifetimeSeconds) * 1000 });
    return token;
}

QString DemoPlatform::issueRefreshToken(const QString &username)
{
    const QString token = newToken();
    m_refreshTokens.insert(token, username);
    return token;
}

// Forgets the tokens, so the next request gets 401 "Invalid token", not "Token expired". Refresh
// tokens stay valid, and a client can renew its session.
void DemoPlatform::expireAccessTokens()
{
    m_accessTokens.clear();
}

// Maps each ticket id to its event and to the positions of its participant and ticket in the
// arrays. The positions hold only while nothing is inserted, removed or reordered in
// m_data.participants; after such a change this has to run again.
void DemoPlatform::indexTickets()
{
    m_tickets.clear();
    for (auto it = m_data.participants.cbegin(); it != m_data.participants.cend(); ++it) {
        for (int p = 0; p < it->size(); ++p) {
            const QJsonArray tickets = it->at(p).toObject().value(QStringLiteral("tickets")).toArray();
            for (int t = 0; t < tickets.size(); ++t)
                m_tickets.insert(demoIdText(tickets.at(t).toObject().value(QStringLiteral("id"))), { it.key(), p, t });
        }
    }
}

// Marks one ticket as scanned and returns it in its new form. Gives nullopt, with nothing changed,
// for an unknown id, a revoked ticket or one scanned before, so a ticket can be scanned just once.
std::optional<QJsonObject> DemoPlatform::scanTicket(const QString &ticketId)
{
    const auto place = m_tickets.constFind(ticketId);
    if (place == m_tickets.cend())
        return std::nullopt;
    QJsonArray &participants = m_data.participants[place->eventId];
    QJsonObject participant = participants.at(place->participant).toObject();
    QJsonArray tickets = participant.value(QStringLiteral("tickets")).toArray();
    QJsonObject ticket = tickets.at(place->ticket).toObject();
    if (ticket.value(QStringLiteral("status")).toString() == QLatin1String("revoked")
        || ticket.contains(QStringLiteral("scannedAt")))
        return std::nullopt;
    // JSON values are copies, so the change is carried back from the inside out: ticket into
    // tickets, tickets into participant, participant into the event's array. Leaving out a step
    // would lose the scan. Each is replaced in its old place, which keeps the index valid.
    ticket.insert(QStringLiteral("scannedAt"), now().toString(Qt::ISODateWithMs));
    tickets.replace(place->ticket, ticket);
    participant.insert(QStringLiteral("tickets"), tickets);
    participants.replace(place->participant, participant);
    // The log entry takes the participant as it is after the scan, with the changed ticket inside.
    m_scanLog.append(QJsonObject { { QStringLiteral("eventId"), place->eventId }, { QStringLiteral("ticket"), ticket },
        { QStringLiteral("participant"), participant } });
    Q_EMIT ticketScanned(place->eventId, ticket);
    return ticket;
}

// Picks among the tickets that scanTicket() would accept, using the same two conditions. A new
// reason to refuse a ticket belongs in both methods.
std::optional<QJsonObject> DemoPlatform::scanRandomTicket(const QString &eventId)
{
    QStringList candidates;
    for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
        if (it->eventId != eventId)
            continue;
        const QJsonObject ticket = m_data.participants.value(eventId)
                                       .at(it->participant)
                                       .toObject()
                                       .value(QStringLiteral("tickets"))
                                       .toArray()
                                       .at(it->ticket)
                                       .toObject();
        if (ticket.value(QStringLiteral("status")).toString() != QLatin1String("revoked")
            && !ticket.contains(QStringLiteral("scannedAt")))
            candidates.append(it.key());
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // Sorting makes the list independent of the order in which the index is walked. bounded(n)
    // gives 0 to n - 1, so the list must not be empty here.
    candidates.sort();
    return scanTicket(candidates.at(QRandomGenerator::global()->bounded(int(candidates.size()))));
}

// Sets up single scans and bursts, which run independently: seconds 0 with burst 5 every 60 gives
// bursts alone. An empty event id means the large event. Calling it again replaces the earlier
// setting, and zeros stop both timers.
void DemoPlatform::startScanning(int seconds, const QString &eventId, int burst, int burstEverySeconds)
{
    m_scanEvent = eventId.isEmpty() ? m_data.largeEventId : eventId;
    m_burst = burst;
    if (burst > 0 && burstEverySeconds > 0)
        m_burstTimer.start(burstEverySeconds * 1000);
    else
        m_burstTimer.stop();
    if (seconds <= 0) {
        m_scanTimer.stop();
        return;
    }
    m_scanTimer.start(seconds * 1000);
}

QJsonArray DemoPlatform::scanLog() const
{
    return m_scanLog;
}

// Repeats a refusal at a fixed interval, counted from start to start: every 60 seconds for 10
// leaves 50 seconds of service in between. The first comes after one full interval. A zero or
// negative value stops the repetition but not a refusal already under way.
void DemoPlatform::refuseConnections(int everySeconds, int forSeconds)
{
    m_refuseForMs = forSeconds * 1000;
    if (everySeconds <= 0 || forSeconds <= 0) {
        m_refuseTimer.stop();
        return;
    }
    m_refuseTimer.start(everySeconds * 1000);
}

// Ids are compared in their text form, because the routes get them as text from the path.
std::optional<QJsonObject> DemoPlatform::event(const QString &id) const
{
    for (const QJsonValue &value : m_data.events) {
        const QJsonObject candidate = value.toObject();
        if (demoIdText(candidate.value(QStringLiteral("id"))) == id)
            return candidate;
    }
    return std::nullopt;
}

// Decides in a fixed order: refuse, stall, then answer. It returns true on each path, which tells
// the base class that the request has been dealt with.
bool DemoPlatform::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    LoggedRequest logged;
    logged.method = methodName(request.method());
    const QUrl url = request.url();
    // Kept percent-encoded, so log, scripts and delays all have to name paths in that form.
    // answer() decodes the single parts it needs.
    logged.path = url.path(QUrl::FullyEncoded);
    logged.target = logged.path;
    if (url.hasQuery())
        logged.target += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    logged.headers = request.headers();
    logged.body = request.body();

    // Logged with the status it starts with, since no reply is sent. The /demo/ paths are left out
    // here and in the stall below.
    if (m_refusing && !logged.path.startsWith(QLatin1String("/demo/"))) {
        // A connection kept open from before the refusal began breaks as the network would.
        m_log.append(logged);
        Q_EMIT requestLogged(logged);
        socket->abort();
        return true;
    }
    if (isStalled() && !logged.path.startsWith(QLatin1String("/demo/"))) {
        // Logged with status 0 and never answered: the connection stays open until the client
        // gives up on it.
        m_log.append(logged);
        Q_EMIT requestLogged(logged);
        // Drops the entries whose client has left before adding one, so the list does not grow
        // with dead requests during a long stall.
        m_held.removeIf([](const HeldRequest &held) { return !held.connection; });
        m_held.append({ std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), socket });
        return true;
    }

    // A responder can be moved but not copied. Sharing it lets the functions below be copied and
    // handed to a timer, and keeps it alive until the reply has gone out.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    const QPointer<QTcpSocket> connection(socket);
    const auto respond = [this, request = logged, responder, connection] {
        // The captured request is constant inside the lambda, so a copy takes the status.
        LoggedRequest logged = request;
        const std::optional<Reply> script = scripted(logged);
        // A script replaces the built-in answer completely: the session is not checked and no
        // token is issued.
        const Reply reply = script ? *script : answer(logged);
        logged.status = reply.status;
        // Logged before any delay, so the log can show a reply that the client has not received
        // yet.
        m_log.append(logged);
        Q_EMIT requestLogged(logged);
        const auto send = [this, responder, reply, connection] {
            // A held-back reply may find its client gone.
            if (!connection)
                return;
            // The responder needs this order: status line, headers, body. The length tells the
            // client where the body ends, as the connection may stay open for its next request.
            responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
            responder->writeHeader("Content-Type", reply.contentType);
            responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
            responder->writeHeader("Date", QLocale::c().toString(now(), u"ddd, dd MMM yyyy HH:mm:ss 'GMT'").toLatin1());
            for (const auto &[name, value] : reply.headers)
                responder->writeHeader(name, value);
            responder->writeBody(reply.body);
        };
        const int latency = logged.path.startsWith(QLatin1String("/demo/")) ? 0 : m_latency;
        // The delay of the path and the general latency add up: 200 ms and 50 ms make 250 ms.
        // Control paths have no latency, but a delay set for one of them still applies.
        if (const int delay = m_delays.value(logged.path) + latency; delay > 0)
            QTimer::singleShot(delay, this, send);
        else
            send();
    };
    // With a late answer nothing happens until the timer fires: no script is used up and no log
    // entry is made. Any delay of the path is added after that.
    if (const int late = m_lateAnswers.value(logged.path); late > 0)
        QTimer::singleShot(late, this, respond);
    else
        respond();
    return true;
}

// Required by the base class. handleRequest() never passes a request on to it, because unknown
// paths get their 404 from answer().
void DemoPlatform::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(message(QStringLiteral("Not found")), { { "Content-Type", "application/json" } },
            QHttpServerResponder::StatusCode::NotFound);
}

// Finds the first script that fits and uses up one of its replies. An empty method fits every
// method.
std::optional<DemoPlatform::Reply> DemoPlatform::scripted(const LoggedRequest &request)
{
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (!it->method.isEmpty() && it->method != request.method)
            continue;
        const QString &compared = it->target.contains(QLatin1Char('?')) ? request.target : request.path;
        const bool matches = it->target.endsWith(QLatin1Char('*')) ? compared.startsWith(it->target.chopped(1))
                                                                   : compared == it->target;
        // A count of 0 means used up, and the search goes on, so two scripts with times 1 for the
        // same path answer one after the other. A negative count is not reduced and lasts until
        // clearScripts().
        if (!matches || it->reply.times == 0)
            continue;
        if (it->reply.times > 0)
            --it->reply.times;
        Reply reply { it->reply.status, it->reply.body, "application/json", {} };
        for (const auto &header : it->reply.headers) {
            // The content type has a field of its own in the reply. Adding it to the other headers
            // would send it twice.
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                reply.contentType = header.second;
            else
                reply.headers.append(header);
        }
        return reply;
    }
    return std::nullopt;
}

// Returns the refusal, or nullopt when the session is good. The application is checked before the
// token, so a wrong appId gives 403 even if the token has expired.
std::optional<DemoPlatform::Reply> DemoPlatform::checkSession(const LoggedRequest &request)
{
    const std::optional<QByteArray> appId = request.header("appId");
    if (!appId || appId->isEmpty())
        return Reply { 400, message(QStringLiteral("Missing appId header")) };
    if (QString::fromUtf8(*appId) != m_data.appId)
        return Reply { 403, message(QStringLiteral("Unknown application")) };
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer "))
        return Reply { 401, message(QStringLiteral("Authentication required")) };
    // "Bearer " is 7 characters long, and the rest is the token.
    const auto session = m_accessTokens.constFind(QString::fromUtf8(authorization.mid(7)));
    if (session == m_accessTokens.cend())
        return Reply { 401, message(QStringLiteral("Invalid token")) };
    if (session->second < nowMs())
        return Reply { 401, message(QStringLiteral("Token expired")) };
    return std::nullopt;
}

// The order of the routes carries meaning. Those above the outage check, login and token renewal
// among them, work during an outage. Everything below it gets 503 then, except the /demo/ paths,
// and the event and theme routes at the end also need a session.
DemoPlatform::Reply DemoPlatform::answer(const LoggedRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    if (get && path == QLatin1String("/default.json"))
        return { 200,
            json(QJsonObject { { QStringLiteral("appId"), m_data.appId },
                { QStringLiteral("name"), QStringLiteral("Meridel Demo Platform") },
                { QStringLiteral("defaultLanguage"), QStringLiteral("en") } }) };
    if (get && path.startsWith(QLatin1String("/media/")))
        return media(path.mid(7));
    if (get && path == QLatin1String("/assets/maker-logo.png"))
        return { 200, makerLogo(), "image/png", { { "Cache-Control", "max-age=3600" } } };
    if (get && (path == QLatin1String("/lumbra/manifest.json") || path.endsWith(QLatin1String("/latest/version.json"))))
        return { 200,
            json(QJsonObject { { QStringLiteral("minimumVersion"), m_options.minimumVersion },
                { QStringLiteral("latestVersion"), latestVersion(m_options.minimumVersion) },
                { QStringLiteral("downloads"),
                    QJsonObject { { QStringLiteral("linux"), origin() + QStringLiteral("/download") } } } }) };
    if (get
        && (path == QLatin1String("/help") || path == QLatin1String("/qz-tray") || path == QLatin1String("/download")))
        return { 200,
            "<!doctype html><title>Demo platform</title><p>This page stands in for " + path.toUtf8() + ".</p>",
            "text/html; charset=utf-8" };
    if (post && path == QLatin1String("/login/"))
        return login(request);
    if (post && path == QLatin1String("/oauth/token/"))
        return renew(request);
    if (post && path == QLatin1String("/demo/stall")) {
        bool ok = false;
        const int seconds = QUrlQuery(QUrl(request.target)).queryItemValue(QStringLiteral("seconds")).toInt(&ok);
        // A missing or unreadable number leaves ok false, so it is refused as well. The upper
        // limit keeps the product below at 3,600,000, well within an int.
        if (!ok || seconds < 0 || seconds > 3600)
            return { 400, message(QStringLiteral("seconds must be a whole number from 0 to 3600")) };
        stallFor(seconds * 1000);
        return { 200, json(QJsonObject { { QStringLiteral("stalledForSeconds"), seconds } }) };
    }
    if (get && path == QLatin1String("/demo/scans"))
        return { 200, json(m_scanLog) };
    if (get && path == QLatin1String("/demo/requests")) {
        // How often each account's requests to one path were answered with 200, so that a script
        // can tell when a station has begun to poll.
        const QString asked = QUrlQuery(QUrl(request.target)).queryItemValue(QStringLiteral("path"));
        QJsonObject answered;
        for (const LoggedRequest &logged : std::as_const(m_log)) {
            if (logged.path != asked || logged.status != 200)
                continue;
            const QByteArray authorization = logged.header("Authorization").value_or(QByteArray());
            // The account is looked up through its token, so requests made with tokens that
            // expireAccessTokens() has removed are counted under an empty name.
            const QString user = m_accessTokens.value(QString::fromUtf8(authorization.mid(7))).first;
            answered.insert(user, answered.value(user).toInt() + 1);
        }
        return { 200, json(answered) };
    }
    if (post && path == QLatin1String("/demo/simulate")) {
        const QUrlQuery query(QUrl(request.target));
        // Gives -1 for anything that is not a whole number of 0 or more. "every" is required, as a
        // missing value also gives -1; the other two count as 0 when absent, but are refused when
        // present and unreadable.
        const auto number = [&query](const char *name) {
            bool ok = false;
            const int value = query.queryItemValue(QLatin1String(name)).toInt(&ok);
            return ok && value >= 0 ? value : -1;
        };
        const int every = number("every");
        const int burst = query.hasQueryItem(QStringLiteral("burst")) ? number("burst") : 0;
        const int burstEvery = query.hasQueryItem(QStringLiteral("burstEvery")) ? number("burstEvery") : 0;
        if (every < 0 || burst < 0 || burstEvery < 0)
            return { 400, message(QStringLiteral("every, burst and burstEvery must be whole numbers")) };
        startScanning(every, query.queryItemValue(QStringLiteral("event")), burst, burstEvery);
        return { 200,
            json(QJsonObject { { QStringLiteral("every"), every }, { QStringLiteral("burst"), burst },
                { QStringLiteral("burstEvery"), burstEvery } }) };
    }
    if (post && path == QLatin1String("/demo/outage")) {
        bool ok = false;
        const int seconds = QUrlQuery(QUrl(request.target)).queryItemValue(QStringLiteral("seconds")).toInt(&ok);
        if (!ok || seconds < 0 || seconds > 3600)
            return { 400, message(QStringLiteral("seconds must be a whole number from 0 to 3600")) };
        m_outageEnd = QDeadlineTimer(seconds * 1000);
        return { 200, json(QJsonObject { { QStringLiteral("outageForSeconds"), seconds } }) };
    }
    // An outage of 0 seconds has expired at once, which is how a script ends one early.
    if (!path.startsWith(QLatin1String("/demo/")) && !m_outageEnd.hasExpired())
        return { 503, message(QStringLiteral("Service unavailable")) };
    if (post && (path == QLatin1String("/demo/scan") || path.startsWith(QLatin1String("/demo/scan/")))) {
        const QString eventId = QUrlQuery(QUrl(request.target)).queryItemValue(QStringLiteral("event"));
        // "/demo/scan/" has 11 characters, so a longer path carries a ticket id. Otherwise a
        // random ticket of the named event is scanned, or of the large event when none is named.
        const auto ticket = path.size() > 11 ? scanTicket(QUrl::fromPercentEncoding(path.mid(11).toUtf8()))
                                             : scanRandomTicket(eventId.isEmpty() ? m_data.largeEventId : eventId);
        if (!ticket)
            return { 404, message(QStringLiteral("No ticket to scan")) };
        return { 200, json(*ticket) };
    }

    const QStringList segments = path.split(QLatin1Char('/'));
    // "/events/42/users/admin/" splits into "", "events", "42", "users", "admin" and "", which
    // makes six parts. The last one is empty because of the closing slash, so the path without it
    // is not a route.
    const bool eventRoute = segments.size() == 6 && segments[1] == QLatin1String("events") && segments[5].isEmpty()
        && segments[4] == QLatin1String("admin")
        && (segments[3] == QLatin1String("users") || segments[3] == QLatin1String("tickets"));
    const bool known = path == QLatin1String("/events/my-events/") || path == QLatin1String("/platforms/themes/active")
        || eventRoute;
    // Comes before the session check, so an unknown path or another method gives 404 even without
    // a login.
    if (!get || !known)
        return { 404, message(QStringLiteral("Not found")) };
    if (const auto refused = checkSession(request))
        return *refused;
    if (path == QLatin1String("/events/my-events/"))
        return myEvents(request);
    if (path == QLatin1String("/platforms/themes/active"))
        return { 200, json(m_data.theme) };
    const QString eventId = QUrl::fromPercentEncoding(segments[2].toUtf8());
    if (!event(eventId))
        return { 404, message(QStringLiteral("Event not found")) };
    // The event exists and the session is good, but the account only attends it: this is 403,
    // while an unknown event is 404.
    if (m_data.attendeeEvents.contains(eventId))
        return { 403, message(QStringLiteral("You are not an organizer of this event")) };
    return segments[3] == QLatin1String("users") ? participants(eventId) : scannedTickets(eventId, request);
}

// The user name is matched without regard to case and the password exactly. Both tokens are issued
// for the name as the account spells it, not as it was typed.
DemoPlatform::Reply DemoPlatform::login(const LoggedRequest &request)
{
    if (request.header("appId").value_or(QByteArray()) != m_data.appId.toUtf8())
        return { 400, message(QStringLiteral("Unknown application")) };
    QJsonParseError error;
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    if (error.error != QJsonParseError::NoError)
        return { 400, message(QStringLiteral("Malformed request")) };
    const QString username = body.value(QStringLiteral("username")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    for (const DemoAccount &account : std::as_const(m_data.accounts)) {
        if (account.username.compare(username, Qt::CaseInsensitive) != 0 || account.password != password)
            continue;
        if (!account.mfaCode.isEmpty()) {
            // A missing code and a wrong one get different messages, so a client can tell when to
            // ask for the code. This is reached only after the password has matched.
            if (!body.contains(QStringLiteral("mfa_code")))
                return { 401, message(QStringLiteral("mfa_code_missing")) };
            if (body.value(QStringLiteral("mfa_code")).toString() != account.mfaCode)
                return { 401, message(QStringLiteral("Invalid one-time code")) };
        }
        return { 200,
            json(QJsonObject { { QStringLiteral("access_token"), issueAccessToken(account.username) },
                { QStringLiteral("refresh_token"), issueRefreshToken(account.username) },
                { QStringLiteral("token_type"), QStringLiteral("Bearer") },
                { QStringLiteral("expires_in"), m_options.tokenLifetimeSeconds } }) };
    }
    return { 401, message(QStringLiteral("Invalid username or password")) };
}

// Issues a new access token for a known refresh token. The refresh token stays valid and is not
// sent again, so the client has to keep it. A body that is not JSON reads as an empty object and
// fails on the grant type.
DemoPlatform::Reply DemoPlatform::renew(const LoggedRequest &request)
{
    if (request.header("appId").value_or(QByteArray()) != m_data.appId.toUtf8())
        return { 400, message(QStringLiteral("Unknown application")) };
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (body.value(QStringLiteral("grant_type")).toString() != QLatin1String("refresh_token"))
        return { 400, message(QStringLiteral("unsupported_grant_type")) };
    const auto user = m_refreshTokens.constFind(body.value(QStringLiteral("refresh_token")).toString());
    if (user == m_refreshTokens.cend())
        return { 401, message(QStringLiteral("invalid_grant")) };
    return { 200,
        json(QJsonObject { { QStringLiteral("access_token"), issueAccessToken(*user) },
            { QStringLiteral("token_type"), QStringLiteral("Bearer") },
            { QStringLiteral("expires_in"), m_options.tokenLifetimeSeconds } }) };
}

DemoPlatform::Reply DemoPlatform::myEvents(const LoggedRequest &request)
{
    const QUrlQuery query(QUrl(request.target).query(QUrl::FullyEncoded));
    // Full decoding matters for "from": an offset written as %2B02:00 has to be +02:00 again
    // before the time is parsed.
    const auto item
        = [&query](const char *name) { return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
    bool limitOk = true;
    bool offsetOk = true;
    // Absent values fall back to 25 and 0; present ones must be whole numbers. A limit above 100
    // is refused, not cut down.
    const int limit = query.hasQueryItem(QStringLiteral("limit")) ? item("limit").toInt(&limitOk) : 25;
    const int offset = query.hasQueryItem(QStringLiteral("offset")) ? item("offset").toInt(&offsetOk) : 0;
    if (!limitOk || !offsetOk || limit < 1 || limit > 100 || offset < 0)
        return { 400, message(QStringLiteral("Invalid limit or offset")) };
    QDateTime from;
    if (!item("from").isEmpty()) {
        from = parseTime(item("from"));
        if (!from.isValid())
            return { 400, message(QStringLiteral("Invalid from")) };
    }
    const QString roles = item("roles");
    const bool descending = item("order") == QLatin1String("desc");

    QList<QJsonObject> matching;
    for (const QJsonValue &value : std::as_const(m_data.events)) {
        const QJsonObject event = value.toObject();
        const QString id = demoIdText(event.value(QStringLiteral("id")));
        const QString role = m_data.attendeeEvents.contains(id) ? QStringLiteral("1") : QStringLiteral("2");
        // Role 1 stands for events the account attends and 2 for the rest. roles=2 leaves the
        // attended ones out, roles=1,2 keeps both, and an empty value does not filter.
        if (!roles.isEmpty() && !roles.split(QLatin1Char(',')).contains(role))
            continue;
        // Filters by the end, not the start, so an event that began yesterday and ends tomorrow is
        // still listed when "from" is today.
        if (from.isValid() && parseTime(eventEndText(event)) < from)
            continue;
        matching.append(event);
    }
    // Events with the same start keep their order in the data, so pages fetched one after another
    // neither repeat nor miss one. The descending case swaps the operands, because negating the
    // comparison would make equal events each come before the other.
    std::stable_sort(matching.begin(), matching.end(), [descending](const QJsonObject &a, const QJsonObject &b) {
        const QDateTime left = parseTime(eventStartText(a));
        const QDateTime right = parseTime(eventStartText(b));
        return descending ? right < left : left < right;
    });
    QJsonArray page;
    for (qsizetype i = offset; i < matching.size() && page.size() < limit; ++i)
        page.append(matching.at(i));
    // The header counts the matches before paging: with 60 matches, offset 50 and limit 25 the
    // page has 10 events and amount-all says 60. An offset past the end gives an empty page.
    return { 200, json(QJsonObject { { QStringLiteral("data"), page } }), "application/json",
        { { "amount-all", QByteArray::number(matching.size()) } } };
}

DemoPlatform::Reply DemoPlatform::participants(const QString &eventId)
{
    return { 200, json(m_data.participants.value(eventId)) };
}

// Collects the scanned tickets of all participants, newest first unless order=asc is given. The
// default limit is 50 and, unlike for events, there is no upper bound.
DemoPlatform::Reply DemoPlatform::scannedTickets(const QString &eventId, const LoggedRequest &request)
{
    const QUrlQuery query(QUrl(request.target).query(QUrl::FullyEncoded));
    bool limitOk = true;
    const int limit = query.hasQueryItem(QStringLiteral("limit"))
        ? query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk)
        : 50;
    if (!limitOk || limit < 1)
        return { 400, message(QStringLiteral("Invalid limit")) };
    QList<QJsonObject> scanned;
    const QJsonArray participants = m_data.participants.value(eventId);
    for (const QJsonValue &value : participants) {
        const QJsonObject participant = value.toObject();
        const QJsonValue owner = participant.value(QStringLiteral("id"));
        for (const QJsonValue &entry : participant.value(QStringLiteral("tickets")).toArray()) {
            QJsonObject ticket = entry.toObject();
            if (!ticket.contains(QStringLiteral("scannedAt")))
                continue;
            // Older tickets of the platform carry only ownerId.
            const bool legacy = ticket.value(QStringLiteral("id")).toInteger() % 7 == 0;
            // Every ticket whose id divides by 7 takes the older form: 14 gets ownerId and 15 gets
            // holderId. Clients therefore have to cope with both.
            ticket.insert(legacy ? QStringLiteral("ownerId") : QStringLiteral("holderId"), owner);
            // The event is used without a check because answer() has already refused unknown ids.
            // Another caller would have to do the same.
            ticket.insert(QStringLiteral("eventId"), event(eventId)->value(QStringLiteral("id")));
            scanned.append(ticket);
        }
    }
    const bool ascending = query.queryItemValue(QStringLiteral("order")) == QLatin1String("asc");
    std::stable_sort(scanned.begin(), scanned.end(), [ascending](const QJsonObject &a, const QJsonObject &b) {
        // Compared as text, which follows the time as long as the stamps share one ISO form and
        // time zone. scanTicket() writes UTC with milliseconds.
        const QString left = a.value(QStringLiteral("scannedAt")).toString();
        const QString right = b.value(QStringLiteral("scannedAt")).toString();
        return ascending ? left < right : right < left;
    });
    bool offsetOk = true;
    const int offset = query.hasQueryItem(QStringLiteral("offset"))
        ? query.queryItemValue(QStringLiteral("offset")).toInt(&offsetOk)
        : 0;
    if (!offsetOk || offset < 0)
        return { 400, message(QStringLiteral("Invalid offset")) };
    QJsonArray page;
    // Offset and limit are added in the wider type, since with a limit near the largest int the
    // sum would overflow.
    for (qsizetype i = offset; i < scanned.size() && i < qsizetype(offset) + limit; ++i)
        page.append(scanned.at(i));
    return { 200, json(page) };
}

// Images are made on first request and then kept for the life of the platform. An empty image
// means an unknown path; it gives 404 and is not stored.
DemoPlatform::Reply DemoPlatform::media(const QString &path)
{
    const QString key = path;
    auto cached = m_mediaCache.constFind(key);
    QByteArray contentType = path.endsWith(QLatin1String(".png")) ? "image/png" : "image/jpeg";
    if (cached == m_mediaCache.cend()) {
        const QByteArray image = demoImage(path, &contentType);
        if (image.isEmpty())
            return { 404, message(QStringLiteral("Not found")) };
        cached = m_mediaCache.insert(key, image);
    }
    return { 200, *cached, contentType, { { "Cache-Control", "max-age=3600" } } };
}

} // namespace lumbra::demo
