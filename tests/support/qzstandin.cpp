/*
 * Plays the printing service's side of a WebSocket conversation and records what the client does.
 * A connection arrives at the object's own TCP listener and is handed to the WebSocket server for
 * the handshake; its messages then pass through onMessage, which logs them, checks the envelope
 * and answers the certificate, version, printer and print requests. A certificate must be accepted
 * before signed calls succeed. Per-connection state lives in m_peers, while the settings for
 * muting, delaying, failing and dropping decide where the normal path is cut short.
 */
#include "support/qzstandin.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

using nlohmann::ordered_json;

namespace lumbra::test {

namespace {

QString text(const ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

bool verifySha512(const QByteArray &certificatePem, const QByteArray &signed_, const QByteArray &signature)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!certificate)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(X509_get_pubkey(certificate.get()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha512(), nullptr, key.get()) != 1)
        return false;
    // 1 means a match; a mismatch gives 0 and other errors may be negative, so a plain truth test
    // would let errors pass as valid.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char *>(signed_.constData()),
               size_t(signed_.size()))
        == 1;
}

QzTestKeys makeQzTestKeys(const QString &dir)
{
    QzTestKeys keys;
    const QString certificate = QDir(dir).filePath(QStringLiteral("qz-certificate.pem"));
    const QString key = QDir(dir).filePath(QStringLiteral("qz-signing-key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate,
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Lumbra test") });
    // The paths are filled in after openssl has succeeded and the certificate has been read, so an
    // early return leaves them empty for the caller to test.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return keys;
    QFile file(certificate);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    keys.certificatePem = file.readAll();
    keys.certificatePath = certificate;
    keys.keyPath = key;
    return keys;
}

QzStandIn::QzStandIn(QObject *parent)
    : QObject(parent),
      m_server(std::make_unique<QWebSocketServer>(QStringLiteral("QZ Tray stand-in"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &QzStandIn::onNewConnection);
    // Own TCP listener, so that replies go out at once instead of waiting for the client's delayed ACK.
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
            ++m_connections;
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            if (m_muteAt == Stage::Upgrade) {
                // Held open and never read: the client's opening request goes unanswered.
                socket->setParent(this);
                m_unanswered.insert(socket);
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_unanswered.remove(socket);
                    socket->deleteLater();
                });
                continue;
            }
            m_server->handleConnection(socket);
        }
    });
}

QzStandIn::~QzStandIn()
{
    // The handlers are disconnected first because abort() can emit disconnected, and they would
    // then change these containers and schedule a second deletion.
    for (QWebSocket *socket : m_peers.keys()) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
    for (QTcpSocket *socket : std::as_const(m_unanswered)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        delete socket;
    }
}

bool QzStandIn::listen(quint16 port)
{
    return m_tcp.listen(QHostAddress::LocalHost, port);
}

quint16 QzStandIn::port() const
{
    return m_tcp.serverPort();
}

QStringList QzStandIn::frameTexts() const
{
    QStringList texts;
    for (const Frame &frame : m_frames)
        texts.append(frame.text);
    return texts;
}

void QzStandIn::dropConnections()
{
    // Like QZ Tray quitting: answers already given still reach the client, nothing else does.
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        // Set before closing: it keeps this close out of m_clientCloses and stops a delayed print
        // from being accepted.
        it.value().closing = true;
        it.key()->flush();
        it.key()->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("QZ Tray is shutting down"));
    }
}

void QzStandIn::sendToClients(const QString &message)
{
    for (QWebSocket *socket : m_peers.keys())
        socket->sendTextMessage(message);
}

void QzStandIn::onNewConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Sockets from the server have no parent; this object owns them.
        socket->setParent(this);
        m_peers.insert(socket, Peer {});
        connect(socket, &QWebSocket::textFrameReceived, this,
            [this, socket](const QString &, bool) { ++m_peers[socket].fragments; });
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &message) { onMessage(socket, message); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A client close with code 1000 and no reason counts as ordinary and is not recorded;
            // 1000 with a reason, or another code, is.
            const bool ours = m_peers.value(socket).closing;
            if (!ours
                && (socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !socket->closeReason().isEmpty()))
                m_clientCloses.append({ int(socket->closeCode()), socket->closeReason() });
            m_peers.remove(socket);
            socket->deleteLater();
        });
    }
}

void QzStandIn::reply(QWebSocket *socket, const std::string &uid, const ordered_json &result)
{
    ordered_json message = ordered_json::object();
    message["uid"] = uid;
    message["result"] = result;
    socket->sendTextMessage(QString::fromStdString(message.dump()));
}

void QzStandIn::replyError(QWebSocket *socket, const std::string &uid, const QString &error)
{
    ordered_json message = ordered_json::object();
    message["uid"] = uid;
    message["error"] = error.toStdString();
    socket->sendTextMessage(QString::fromStdString(message.dump()));
}

// Silence sticks to the connection: a peer muted at the certificate stage gets no answer to later
// requests either, though onMessage still logs their frames.
bool QzStandIn::mutes(Peer &peer, Stage stage) const
{
    if (m_muteAt == stage)
        peer.silent = true;
    return peer.silent;
}

bool QzStandIn::dropsThisPrint(PrintDrop when)
{
    // A positive count runs down and a negative one never does. With 2, the first print drops and
    // leaves 1, the second drops, leaves 0 and resets the mode, and the third goes through.
    if (m_printDrop != when || m_dropsLeft == 0)
        return false;
    if (m_dropsLeft > 0 && --m_dropsLeft == 0)
        m_printDrop = PrintDrop::None;
    return true;
}

// Problems are noted as violations and the message is still processed, so a test has to look at
// the list itself.
void QzStandIn::checkEnvelope(const ordered_json &message)
{
    static const QRegularExpression uidPattern(QStringLiteral("^[0-9a-z]{6}$"));
    if (!message.contains("uid") || !uidPattern.match(text(message.at("uid"))).hasMatch())
        m_violations.append(QStringLiteral("uid missing or malformed"));
    if (!message.contains("timestamp") || !message.at("timestamp").is_number_integer())
        m_violations.append(QStringLiteral("timestamp missing or not an integer"));
    if (!message.contains("position") || !message.at("position").is_object() || !message.at("position").contains("x")
        || !message.at("position").contains("y"))
        m_violations.append(QStringLiteral("position missing"));
}

QString QzStandIn::checkSignature(const Peer &peer, const ordered_json &message) const
{
    if (!peer.certificateSeen)
        return QStringLiteral("signed request before the certificate");
    if (text(message.value("signAlgorithm", ordered_json())) != QLatin1String("SHA512"))
        return QStringLiteral("signAlgorithm is not SHA512");
    // A configured certificate takes precedence over the one the client sent, so a client signing
    // with another key is refused.
    const QByteArray certificate = m_trusted.isEmpty() ? peer.certificate : m_trusted;
    if (certificate.isEmpty())
        return QStringLiteral("no certificate to check the signature with");
    // The signed text is the 64-character hex SHA-256 of a compact JSON object holding call,
    // params and timestamp. ordered_json keeps keys in insertion order, so reordering these lines
    // would change the digest and fail valid signatures. A missing field is hashed as null.
    ordered_json hashed = ordered_json::object();
    hashed["call"] = message.value("call", ordered_json());
    hashed["params"] = message.value("params", ordered_json());
    hashed["timestamp"] = message.value("timestamp", ordered_json());
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(hashed.dump()), QCryptographicHash::Sha256).toHex();
    // Malformed Base64 decodes to an empty array, which the next test refuses.
    const QByteArray signature = QByteArray::fromBase64(
        text(message.value("signature", ordered_json())).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.isEmpty() || !verifySha512(certificate, digest, signature))
        return QStringLiteral("Invalid signature");
    return {};
}

void QzStandIn::onMessage(QWebSocket *socket, const QString &message)
{
    // Logged before any parsing, so pings and malformed messages count too. A message split into
    // three frames has raised fragments to 3 by now; the exchange stores that and starts the next
    // message at 0.
    m_frames.append(Frame { std::chrono::steady_clock::now(), message, std::exchange(m_peers[socket].fragments, 0) });
    Q_EMIT frameReceived(message);
    if (message == QLatin1String("ping"))
        return;
    // With exceptions turned off a parse error gives a discarded value, which is not an object and
    // so ends up in the violations.
    const ordered_json json = ordered_json::parse(message.toStdString(), nullptr, false);
    if (!json.is_object()) {
        m_violations.append(QStringLiteral("frame is not a JSON object"));
        return;
    }
    Peer &peer = m_peers[socket];
    if (peer.silent)
        return;
    checkEnvelope(json);
    const std::string uid = json.value("uid", std::string());

    if (!json.contains("call")) {
        if (!json.contains("certificate")) {
            replyError(socket, uid, QStringLiteral("Unknown message"));
            return;
        }
        if (mutes(peer, Stage::Certificate))
            return;
        // A refusal here leaves certificateSeen as it was, so on a new connection the signed calls
        // that follow are refused as well.
        if (!m_certificateError.isEmpty()) {
            replyError(socket, uid, m_certificateError);
            return;
        }
        peer.certificateSeen = true;
        // A value that is not a string is stored as empty; signatures can then be checked only
        // against a configured certificate.
        peer.certificate = QByteArray::fromStdString(
            json.at("certificate").is_string() ? json.at("certificate").get<std::string>() : std::string());
        reply(socket, uid, true);
        return;
    }

    const QString call = text(json.at("call"));
    if (call == QLatin1String("getVersion")) {
        if (mutes(peer, Stage::Version))
            return;
        reply(socket, uid, m_version.toStdString());
        return;
    }
    // From here on a valid signature is needed, even for a call that turns out to be unknown;
    // getVersion above needs none.
    const QString refusal = checkSignature(peer, json);
    if (!refusal.isEmpty()) {
        m_violations.append(refusal);
        replyError(socket, uid, refusal);
        return;
    }
    if (call == QLatin1String("printers.find")) {
        reply(socket, uid, m_printers);
        return;
    }
    if (call != QLatin1String("print")) {
        replyError(socket, uid, QStringLiteral("Unknown call %1").arg(call));
        return;
    }

    const ordered_json params = json.value("params", ordered_json::object());
    Job job;
    job.printer = text(params.value("printer", ordered_json::object()).value("name", ordered_json()));
    job.options = params.value("options", ordered_json::object());
    const ordered_json data = params.value("data", ordered_json::array());
    if (data.is_array() && !data.empty() && data.at(0).is_object())
        job.data = text(data.at(0).value("data", ordered_json()));
    // Tells of arrival, not acceptance: it is emitted even when the job is then muted, dropped or
    // failed.
    Q_EMIT printReceived(job.printer);
    if (mutes(peer, Stage::Print))
        return;
    if (dropsThisPrint(PrintDrop::BeforeTaking)) {
        socket->abort();
        return;
    }
    // The drop is used up on arrival, though it takes effect in finish, so a job that then fails
    // for its printer has still spent one.
    const bool dropAfter = dropsThisPrint(PrintDrop::AfterTaking);
    // uid, job and the drop decision are captured by value because with a delay this runs after
    // onMessage has returned.
    const auto finish = [this, socket, uid, job, dropAfter] {
        if (!m_peers.contains(socket) || m_peers.value(socket).closing)
            return; // gone before the job was taken: it never printed
        if (m_failing.contains(job.printer)) {
            replyError(socket, uid, m_failing.value(job.printer));
            return;
        }
        m_accepted.append(job);
        if (dropAfter) {
            m_peers[socket].closing = true;
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("QZ Tray is shutting down"));
        } else {
            reply(socket, uid, nullptr);
        }
        Q_EMIT jobAccepted(job);
    };
    // Without a delay the answer goes out within this call. Otherwise the socket is the timer's
    // context, so deleting it cancels the pending call.
    if (m_printDelay.count() == 0)
        finish();
    else
        QTimer::singleShot(m_printDelay, Qt::PreciseTimer, socket, finish);
}

} // namespace lumbra::test
