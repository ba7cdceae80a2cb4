/*
 * Keeps one WebSocket connection to QZ Tray and runs requests over it as coroutines.
 * ensureConnection() lets one caller open a socket and go through the handshake while others queue
 * for its outcome. print() and listPrinters() go through signedCall(), which builds texts on
 * worker threads, has the digest signed and sends in call order. Each message sent leaves an entry
 * in m_pending under its uid, which onTextMessage() resolves or drop() fails when the connection
 * ends or falls silent. print() opens no connection itself, so ensureConnection() has to succeed
 * first.
 */
#include "printing/qzclient.h"

#include "native/boundedfile.h"
#include "native/error.h"
#include "native/installation.h"
#include "printing/qzframe.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QUrl>
#include <QWebSocket>
#include <QtConcurrent>

#include <cmath>
#include <string>
#include <string_view>

namespace lumbra::printing {

namespace {

const QString closedText = QStringLiteral("Connection closed before response received");
const QString notConnectedText = QStringLiteral("QZ Tray is not connected");
const QString silentText = QStringLiteral("QZ Tray did not answer");
const QString incompatibleText = QStringLiteral("Connected to incompatible QZ Tray version");
constexpr int incompatibleCloseCode = 4003;
// Counts the first try too, so at most two retry delays are spent in one attempt.
constexpr int tries = 3;

// Rounded up, so that 0.4 ms left gives a 1 ms timer and not one of 0 ms that fires before the
// deadline.
std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// A number as JSON writes it: whole values without a fraction.
ordered_json jsonNumber(double value)
{
    // Below this bound a double holds whole numbers exactly, so the cast loses nothing: 960.0 is
    // written as 960, while 520.5 stays a double. Infinities fail the first test and are never
    // cast.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9007199254740992.0)
        return ordered_json(static_cast<qint64>(value));
    return ordered_json(value);
}

// A JSON object written out from members whose values are already compact JSON text, in the given
// order: what ordered_json::dump() writes for them, without serialising a large value twice.
std::string objectText(std::initializer_list<std::pair<std::string_view, std::string_view>> members)
{
    // Two for the braces; the 4 per member below covers two quotes, a colon and a comma. The first
    // member has no comma, so the reserve is one byte more than needed and the text never
    // reallocates.
    size_t size = 2;
    for (const auto &[key, value] : members)
        size += key.size() + value.size() + 4;
    std::string text;
    text.reserve(size);
    text += '{';
    for (const auto &[key, value] : members) {
        // Longer than the opening brace alone means a member is already written, so the first one
        // gets no comma.
        if (text.size() > 1)
            text += ',';
        text += '"';
        text += key; // plain ASCII names
        text += "\":";
        text += value;
    }
    text += '}';
    return text;
}

// Gives, for example, {"call":"print","params":{},"timestamp":5}. callJson must already carry its
// quotes. The temporary timestamp string lives until objectText() has returned, so the view of it
// stays valid.
std::string hashedText(const std::string &callJson, const std::string &paramsJson, qint64 timestamp)
{
    return objectText({ { "call", callJson }, { "params", paramsJson }, { "timestamp", std::to_string(timestamp) } });
}

// paramsJson is the very text that went into the digest. It has to be sent unchanged, as writing
// the parameters out in any other way could give a text the signature does not match.
struct SignedParts {
    std::string paramsJson;
    QByteArray digest;
};

// The parameters as text and the digest to sign. A print carries the badge (half a megabyte of
// Base64), so this runs on a worker thread and the parameters are written out once.
SignedParts prepareSigned(std::string callJson, ordered_json params, qint64 timestamp)
{
    SignedParts parts { params.dump(), {} };
    parts.digest = sha256Hex(QByteArray::fromStdString(hashedText(callJson, parts.paramsJson, timestamp)));
    return parts;
}

// The signed message as it goes on the wire, members in QZ Tray's order. Made on a worker thread,
// as it copies the whole badge.
QString signedMessageText(std::string callJson, std::string paramsJson, std::string signature, qint64 timestamp,
    std::string uid, std::string positionJson)
{
    // dump() adds the quotes and escapes that objectText() leaves to its callers; the algorithm's
    // raw string literal below brings its own quotes for the same reason.
    const std::string signatureJson = ordered_json(signature).dump();
    const std::string timestampJson = std::to_string(timestamp);
    const std::string uidJson = ordered_json(uid).dump();
    const std::string text = objectText({ { "call", callJson }, { "params", paramsJson },
        { "signature", signatureJson }, { "timestamp", timestampJson }, { "uid", uidJson },
        { "position", positionJson }, { "signAlgorithm", R"("SHA512")" } });
    return QString::fromStdString(text);
}

struct FileOutcome {
    QByteArray content;
    QString error;
};

// Reports failure in the outcome and leaves the content empty, so certificate() can test the error
// text once the worker thread is done.
FileOutcome readWholeFile(QString path)
{
    if (path.isEmpty())
        return { {}, QStringLiteral("No certificate configured") };
    const SmallFile file = readSmallFile(path);
    if (file.error)
        return { {}, QStringLiteral("Cannot read %1: %2").arg(path, *file.error) };
    return { file.content, {} };
}

} // namespace

QzConfig QzConfig::fromInstallation()
{
    const Installation installation = Installation::load();
    QzConfig config;
    config.hostNames = installation.qzHostNames();
    // A missing certificate or key is not fatal here: the handshake goes on without the one, and
    // every signed request fails without the other.
    if (installation.has(QStringLiteral("qzCertificate")))
        config.certificatePath = installation.qzCertificatePath();
    if (installation.has(QStringLiteral("qzSigningKey")))
        config.signingKeyPath = installation.qzSigningKeyPath();
    // QZ Tray can be set up on other ports than its usual ones (and a stand-in runs on any free port).
    QList<quint16> ports;
    // Entries that are not whole numbers from 1 to 65535 are skipped: ["8182", 0, 70000, 9000]
    // leaves only 9000. If nothing usable remains, the default ports stay.
    for (const QJsonValue &port : installation.value(QStringLiteral("qzPorts")).toArray())
        if (port.isDouble() && port.toInt() > 0 && port.toInt() < 65536)
            ports.append(quint16(port.toInt()));
    if (!ports.isEmpty())
        config.ports = ports;
    return config;
}

// Only the first two components count, and they are compared as numbers: against 2.2, "2.1.6" is
// below, "2.10" is not (10 is more than 2), and "3.0" is decided by its major number alone.
bool qzVersionBelow(const QString &version, int major, int minor)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const auto component = [&parts](int index) {
        if (index >= parts.size())
            return 0;
        const QString &part = parts.at(index);
        // Takes the leading digits only, so "2-beta" counts as 2; a component without leading
        // digits gives an empty text, which toInt() turns into 0.
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits).isDigit())
            ++digits;
        return part.left(digits).toInt();
    };
    if (component(0) != major)
        return component(0) < major;
    return component(1) < minor;
}

ordered_json qzFullPrintOptions(const ordered_json &given, const QString &qzVersion)
{
    // An empty version, as when the handshake's answer was not a string, is treated as a current
    // one and keeps forceRaw.
    const bool legacyVersion = !qzVersion.isEmpty() && qzVersionBelow(qzVersion, 2, 2);
    // The order of this table is the order in the message, since ordered_json keeps members as
    // inserted. A new option has to go in at its right place.
    const std::pair<const char *, ordered_json> defaults[] = {
        { "bounds", nullptr },
        { "colorType", "color" },
        { "copies", 1 },
        { "density", 0 },
        { "duplex", false },
        { "fallbackDensity", nullptr },
        { "interpolation", "bicubic" },
        { "jobName", nullptr },
        { "legacy", false },
        { "margins", 0 },
        { "orientation", nullptr },
        { "paperThickness", nullptr },
        { "printerTray", nullptr },
        { "rasterize", true },
        { "rotation", 0 },
        { "scaleContent", true },
        { "size", nullptr },
        { "units", "in" },
        { "forceRaw", false },
        { "encoding", nullptr },
        { "spool", nullptr },
    };
    ordered_json options = ordered_json::object();
    for (const auto &[key, fallback] : defaults) {
        if (legacyVersion && std::string_view(key) == "forceRaw")
            continue;
        // Only names in the table are taken over, so an unknown option is left out without an
        // error. A value given as null still replaces the default.
        options[key] = given.contains(key) ? given.at(key) : fallback;
    }
    if (legacyVersion)
        options["altPrinting"] = given.contains("forceRaw") ? given.at("forceRaw") : ordered_json(false);
    return options;
}

// Shares hashedText() with prepareSigned(), so this gives the same text that is digested for a
// real request.
std::string qzHashedText(const QString &call, const ordered_json &params, qint64 timestamp)
{
    return hashedText(ordered_json(utf8(call)).dump(), params.dump(), timestamp);
}

ordered_json qzPosition()
{
    double x = 0;
    double y = 0;
    // The screen is asked for only when the application object is a GUI one. An area of 1920 by
    // 1041 at the origin gives x 960 and y 520.5.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            x = area.width() / 2.0 + area.x();
            y = area.height() / 2.0 + area.y();
        }
    }
    ordered_json position = ordered_json::object();
    position["x"] = jsonNumber(x);
    position["y"] = jsonNumber(y);
    return position;
}

QzClient::QzClient(std::optional<QzConfig> config, QObject *parent) : QObject(parent), m_config(std::move(config))
{
    // The timer runs only between adopt() and drop(). The state is tested as well, because a
    // closing socket can still be held when it fires. The "ping" is an ordinary text message, not
    // a WebSocket ping frame.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->sendTextMessage(QStringLiteral("ping"));
    });
}

QzClient::~QzClient()
{
    // Fails the requests still waiting, so none is left without an outcome, and aborts the socket
    // without a close handshake.
    drop(closedText);
}

QzClient &QzClient::shared()
{
    // Lives as long as the process; never destroyed, so no coroutine outlives it.
    static QzClient *client = new QzClient();
    return *client;
}

// Already true while the handshake is still going on, unlike isOpen(). Use isOpen() to decide
// whether a signed request may be sent.
bool QzClient::isConnected() const
{
    if (!m_socket)
        return false;
    const auto state = m_socket->state();
    return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ConnectingState
        || state == QAbstractSocket::HostLookupState;
}

bool QzClient::isOpen() const
{
    return m_socket && m_handshakeDone && m_socket->state() == QAbstractSocket::ConnectedState;
}

// When the installation file cannot be read, nothing is marked as installed, so the next
// ensureConnection() tries again and picks up a file put in place meanwhile.
bool QzClient::installSecurity()
{
    if (!m_config) {
        try {
            m_config = QzConfig::fromInstallation();
        } catch (const Error &error) {
            qWarning().noquote() << "QZ Tray not available:" << error.message();
            return false;
        }
    }
    m_signer = std::make_unique<QzSigner>(m_config->signingKeyPath);
    m_securityInstalled = true;
    return true;
}

QCoro::Task<bool> QzClient::ensureConnection()
{
    // Callers that come while a connection is being opened, or while those who waited for it are
    // still being let through, queue up: each goes on only after the one before it has, so their
    // prints reach QZ Tray in the order they were asked for and none overtakes from outside.
    if (m_attempt || m_inLine > 0) {
        // m_attempt is cleared before all those waiting have gone on; a caller arriving in that
        // gap takes the finished attempt from m_lineAttempt and so shares its outcome.
        const std::shared_ptr<Completion<bool>> attempt = m_attempt ? m_attempt : m_lineAttempt;
        m_lineAttempt = attempt;
        ++m_inLine;
        // Puts this caller's own completion at the end of the line and takes the one before it.
        // With A, B and C waiting, A finds none and waits for the attempt alone, B also waits for
        // A, and C for B.
        const std::shared_ptr<Completion<bool>> before
            = std::exchange(m_lastInLine, std::make_shared<Completion<bool>>());
        const std::shared_ptr<Completion<bool>> mine = m_lastInLine;
        const bool connected = co_await Completion<bool>::wait(attempt);
        if (before)
            co_await Completion<bool>::wait(before);
        mine->resolve(true);
        // The last one out clears the line, so the next attempt's first waiter has nobody before
        // it.
        if (--m_inLine == 0) {
            m_lastInLine.reset();
            m_lineAttempt.reset();
        }
        co_return connected;
    }
    if (!m_securityInstalled && !installSecurity())
        co_return false;
    if (isConnected())
        co_return true;
    // Set before the first suspension, so that callers arriving while this one connects join the
    // line and do not open a second socket.
    const auto attempt = std::make_shared<Completion<bool>>();
    m_attempt = attempt;
    const bool connected = co_await connectWithRetries();
    // Cleared before the waiters are told, so that one going straight on to print() does not find
    // an attempt still under way.
    m_attempt.reset();
    attempt->resolve(connected);
    co_return connected;
}

QCoro::Task<bool> QzClient::connectWithRetries()
{
    QString failure;
    // One deadline for all the tries together, not one for each. With the defaults of 10000 ms and
    // a delay of 1000 ms, a try that fails with 900 ms left is the last.
    const QDeadlineTimer deadline(m_config->handshakeTimeout, Qt::PreciseTimer);
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            // A try that cannot finish within the bound is not started: the failure stays the real one.
            if (remaining(deadline) <= m_config->retryDelay)
                break;
            // A precise timer: a coarse one may fire up to 5% early.
            const auto delay = std::make_shared<Completion<bool>>();
            QTimer::singleShot(m_config->retryDelay, Qt::PreciseTimer, this, [delay] { delay->resolve(true); });
            co_await Completion<bool>::wait(delay);
        }
        try {
            co_await connectOnce(deadline);
            qInfo("QZ Tray connected");
            co_return true;
        } catch (const Error &error) {
            // Only the text is kept here, since a coroutine may not co_await inside a catch
            // handler; the wait before the next try is at the top of the loop.
            failure = error.message();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    if (failure.contains(QLatin1String("already exists"))) {
        qInfo("QZ Tray already connected");
        co_return true;
    }
    qWarning().noquote() << "QZ Tray not available:" << failure;
    co_return false;
}

QCoro::Task<QzClient::Opening> QzClient::openSocket(QWebSocket *socket, QUrl url, QDeadlineTimer deadline)
{
    const auto outcome = std::make_shared<Completion<Opening>>();
    QObject scope; // ends the connections and the timer below when this try is over
    // The signals are connected before open(), so an outcome that comes at once is not missed. A
    // refused socket, one that closes and one that stays silent past the deadline all wake the
    // same wait.
    connect(socket, &QWebSocket::connected, &scope, [outcome] { outcome->resolve(Opening::Opened); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &scope,
        [outcome](QAbstractSocket::SocketError) { outcome->resolve(Opening::Failed); });
    connect(socket, &QWebSocket::disconnected, &scope, [outcome] { outcome->resolve(Opening::Failed); });
    QTimer::singleShot(remaining(deadline), Qt::PreciseTimer, &scope, [outcome] { outcome->resolve(Opening::Silent); });
    socket->open(url);
    const Opening opening = co_await Completion<Opening>::wait(outcome);
    // It may have closed again while this coroutine waited for its turn.
    if (opening == Opening::Opened && socket->state() != QAbstractSocket::ConnectedState)
        co_return Opening::Failed;
    co_return opening;
}

QCoro::Task<> QzClient::connectOnce(QDeadlineTimer deadline)
{
    QWebSocket *opened = nullptr;
    // Tries each port of the first host before going to the next host, and stops at the first
    // socket that opens.
    for (const QString &host : std::as_const(m_config->hostNames)) {
        for (const quint16 port : std::as_const(m_config->ports)) {
            QUrl url;
            url.setScheme(QStringLiteral("ws"));
            url.setHost(host);
            url.setPort(port);
            auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            // QZ Tray reads one text frame per message; the default would split a print over 512 KiB.
            socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
            const Opening opening = co_await openSocket(socket, url, deadline);
            if (opening == Opening::Opened) {
                opened = socket;
                break;
            }
            socket->abort();
            socket->deleteLater();
            // Silence here means the whole attempt's deadline has passed, so the remaining ports
            // would have no time left. A refused port only moves the loop on.
            if (opening == Opening::Silent)
                throw Error(silentText);
        }
        if (opened)
            break;
    }
    if (!opened)
        throw Error(QStringLiteral("Unable to establish connection with QZ Tray"));

    // The socket has to be adopted before the first handshake request: post() sends through
    // m_socket, and replies are only read once onTextMessage() is connected.
    adopt(opened);
    try {
        // Null when the certificate cannot be read; the handshake then sends "certificate": null
        // and leaves the decision to QZ Tray.
        const ordered_json certificateText = co_await certificate();
        ordered_json getVersion = ordered_json::object();
        getVersion["call"] = "getVersion";
        getVersion["timestamp"] = QDateTime::currentMSecsSinceEpoch();
        getVersion["uid"] = utf8(newUid());
        getVersion["position"] = qzPosition();
        const ordered_json version = co_await handshakeRequest(std::move(getVersion), deadline);
        m_version = version.is_string() ? fromUtf8(version.get<std::string>()) : QString();
        ordered_json message = ordered_json::object();
        message["certificate"] = certificateText;
        message["timestamp"] = QDateTime::currentMSecsSinceEpoch();
        message["uid"] = utf8(newUid());
        message["position"] = qzPosition();
        co_await handshakeRequest(std::move(message), deadline);
        // The connection can be dropped between the reply's arrival and this coroutine going on.
        // Without this test the handshake would be marked done for a socket that is no longer
        // held.
        if (m_socket != opened)
            throw Error(closedText);
        m_handshakeDone = true;
    } catch (...) {
        // When drop() has already run, as after silence or a disconnect, m_socket no longer points
        // here and there is nothing left to close. The error goes on to connectWithRetries(),
        // which decides on another try.
        if (m_socket == opened)
            drop(closedText, QWebSocketProtocol::CloseCodeNormal);
        throw;
    }
}

QCoro::Task<ordered_json> QzClient::certificate()
{
    const FileOutcome file = co_await QtConcurrent::run(readWholeFile, m_config->certificatePath);
    if (!file.error.isEmpty()) {
        qWarning().noquote() << "Failed to get certificate:" << file.error;
        co_return ordered_json();
    }
    // Read as text: bytes that are not UTF-8 would make the message unwritable.
    co_return ordered_json(QString::fromUtf8(file.content).toStdString());
}

QCoro::Task<ordered_json> QzClient::signedCall(QString call, ordered_json params, std::shared_ptr<QzDelivery> delivery)
{
    if (!isOpen())
        throw Error(notConnectedText);
    // Taken once and used for both the digest and the message; two readings of the clock could
    // differ and the signature would not fit.
    const qint64 timestamp = QDateTime::currentMSecsSinceEpoch();

    // Signed requests leave in the order they were made, whichever was ready first: the work
    // before sending runs on worker threads and takes longer for a larger badge.
    const std::shared_ptr<Completion<bool>> previous
        = std::exchange(m_lastSigned, std::make_shared<Completion<bool>>());
    const std::shared_ptr<Completion<bool>> turn = m_lastSigned;
    // Passes the turn on however this call ends. If signing throws, the requests behind it would
    // otherwise wait for good.
    const auto passTurn = qScopeGuard([turn] { turn->resolve(true); });

    const std::string callJson = ordered_json(utf8(call)).dump();
    SignedParts parts = co_await QtConcurrent::run(prepareSigned, callJson, std::move(params), timestamp);
    QString signature;
    try {
        signature = co_await m_signer->sign(parts.digest);
    } catch (const Error &error) {
        qCritical().noquote() << "QZ signing failed:" << error.message();
        throw Error(QStringLiteral("Failed to sign request"));
    }
    const QString uid = newUid();
    QFuture<QString> writing = QtConcurrent::run(signedMessageText, callJson, std::move(parts.paramsJson),
        utf8(signature), timestamp, utf8(uid), qzPosition().dump());
    const QString text = co_await writing;
    // Waits until the request before this one has been sent or has failed, not until it is
    // answered. Preparation and signing of both may overlap; only the sending is in order.
    if (previous)
        co_await Completion<bool>::wait(previous);
    // Tested again because the connection may have ended during the waits above. The delivery is
    // still untouched, so the caller can tell that the job was not sent.
    if (!isOpen())
        throw Error(closedText);
    const std::shared_ptr<PendingReply> pending = post(uid, text, m_config->callTimeout);
    if (delivery)
        *delivery = QzDelivery::Sent;
    // Passed on here because the guard only acts when the coroutine ends, after the reply. Later
    // requests would otherwise be held until this one is answered, up to the call timeout.
    turn->resolve(true);
    co_return co_await replyTo(pending, delivery);
}

QCoro::Task<ordered_json> QzClient::handshakeRequest(ordered_json message, QDeadlineTimer deadline)
{
    const QString uid = fromUtf8(message.at("uid").get<std::string>());
    const std::shared_ptr<PendingReply> pending = post(uid, fromUtf8(message.dump()), remaining(deadline));
    co_return co_await replyTo(pending);
}

std::shared_ptr<QzClient::PendingReply> QzClient::post(
    const QString &uid, const QString &text, std::chrono::milliseconds bound)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        throw Error(notConnectedText);
    auto pending = std::make_shared<PendingReply>();
    // Entered before sending, so that the reply finds its entry under the uid.
    m_pending.insert(uid, pending);
    m_socket->sendTextMessage(text);
    // Out now, not at the next turn of the event loop, which may be busy painting.
    m_socket->flush();
    // Silence past the bound gives up the whole connection: the next need opens a new one. The
    // timer goes with its socket.
    QTimer::singleShot(bound, Qt::PreciseTimer, m_socket.data(), [this, waiting = std::weak_ptr(pending)] {
        // The weak pointer is empty once the request is finished and forgotten. A reply that has
        // come but whose coroutine has not gone on yet is caught by isResolved(). Otherwise drop()
        // fails every waiting request, not only this one.
        const std::shared_ptr<PendingReply> reply = waiting.lock();
        if (reply && !reply->isResolved())
            drop(silentText);
    });
    return pending;
}

QCoro::Task<ordered_json> QzClient::replyTo(std::shared_ptr<PendingReply> pending, std::shared_ptr<QzDelivery> delivery)
{
    const Reply reply = co_await PendingReply::wait(pending);
    // Set before the error is thrown, so a job that QZ Tray refused counts as answered. When the
    // connection ends first, the delivery stays at Sent.
    if (delivery && reply.answered)
        *delivery = QzDelivery::Answered;
    if (!reply.ok)
        throw Error(reply.error);
    co_return reply.result;
}

QCoro::Task<> QzClient::print(
    QString printerName, ordered_json options, ordered_json data, std::shared_ptr<QzDelivery> delivery)
{
    // A print asked for during an attempt waits for it, whatever its outcome; signedCall() then
    // throws if no connection is open. The wait also matters for m_version, which is cleared by
    // adopt() and chooses the option set below.
    if (m_attempt) {
        const std::shared_ptr<Completion<bool>> attempt = m_attempt;
        co_await Completion<bool>::wait(attempt);
    }
    ordered_json printer = ordered_json::object();
    printer["name"] = utf8(printerName);
    ordered_json params = ordered_json::object();
    params["printer"] = std::move(printer);
    params["options"] = qzFullPrintOptions(options, m_version);
    params["data"] = std::move(data);
    co_await signedCall(QStringLiteral("print"), std::move(params), std::move(delivery));
}

QCoro::Task<QStringList> QzClient::listPrinters()
{
    const bool connected = co_await ensureConnection();
    if (!connected)
        co_return QStringList();
    try {
        const ordered_json result = co_await signedCall(QStringLiteral("printers.find"), ordered_json::object());
        QStringList names;
        // A single name may come as a plain string and several as an array; any other result gives
        // an empty list.
        if (result.is_string()) {
            names.append(fromUtf8(result.get<std::string>()));
        } else if (result.is_array()) {
            for (const ordered_json &name : result)
                names.append(name.is_string() ? fromUtf8(name.get<std::string>()) : fromUtf8(name.dump()));
        }
        co_return names;
    } catch (const Error &error) {
        qCritical().noquote() << "Failed to list printers:" << error.message();
        co_return QStringList();
    }
}

void QzClient::adopt(QWebSocket *socket)
{
    m_socket = socket;
    m_handshakeDone = false;
    m_version.clear();
    connect(socket, &QWebSocket::textMessageReceived, this, &QzClient::onTextMessage);
    connect(socket, &QWebSocket::disconnected, this, &QzClient::onDisconnected);
    m_keepAlive.start(m_config->keepAliveInterval);
}

void QzClient::drop(const QString &pendingError, std::optional<int> closeCode, const QString &reason)
{
    // The members are reset before anything else happens, so code that runs because of this drop
    // sees no connection and can open a new one.
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    m_handshakeDone = false;
    m_keepAlive.stop();
    if (socket) {
        // Keeps closing from calling onDisconnected() and messages still arriving from reaching
        // onTextMessage().
        disconnect(socket, nullptr, this, nullptr);
        if (closeCode && socket->state() == QAbstractSocket::ConnectedState) {
            socket->close(QWebSocketProtocol::CloseCode(*closeCode), reason);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never answers the close frame is not waited for.
            QTimer::singleShot(2000, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    // The table is emptied before anyone is told, so a caller that goes on and posts a new request
    // does not change the hash being walked through.
    for (const auto &pending : std::exchange(m_pending, {}))
        pending->resolve(Reply { false, nullptr, pendingError });
}

void QzClient::onDisconnected()
{
    // A signal from a socket that is no longer the current one must not end the connection that
    // took its place.
    if (sender() == m_socket)
        drop(closedText);
}

void QzClient::onTextMessage(const QString &text)
{
    if (sender() != m_socket)
        return;
    const QzFrame frame = readQzFrame(text);
    switch (frame.kind) {
    case QzFrame::Kind::Reply:
        // take() removes the entry, so a second reply with the same uid, or one with an unknown
        // uid, finds nothing and is ignored.
        if (const auto pending = m_pending.take(frame.uid))
            pending->resolve(Reply { frame.ok, frame.result, frame.error, true });
        return;
    case QzFrame::Kind::Event: // none is subscribed to
    case QzFrame::Kind::Ignored:
        return;
    case QzFrame::Kind::Unreadable:
        // The waiting requests fail with the closed text, while the incompatible text goes to the
        // peer as the reason for closing.
        drop(closedText, incompatibleCloseCode, incompatibleText);
        return;
    }
}

QString QzClient::newUid() const
{
    // 36 to the sixth is 2176782336, which still fits in 32 unsigned bits. Numbers below it have
    // at most six base-36 digits: 35 becomes "z" and is padded to "00000z".
    constexpr quint32 limit = 36u * 36u * 36u * 36u * 36u * 36u;
    QString uid;
    do {
        uid = QString::number(QRandomGenerator::global()->bounded(limit), 36).rightJustified(6, QLatin1Char('0'));
    } while (m_pending.contains(uid));
    return uid;
}

QCoro::Task<bool> ensureQzConnection()
{
    // The first call of any of these three functions creates the shared client.
    return QzClient::shared().ensureConnection();
}

QCoro::Task<QStringList> listQzPrinters()
{
    return QzClient::shared().listPrinters();
}

bool isQzConnected()
{
    return QzClient::shared().isConnected();
}

} // namespace lumbra::printing
