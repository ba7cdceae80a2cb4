#pragma once

#include "printing/completion.h"
#include "printing/qzsigner.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

class QWebSocket;

namespace lumbra::printing {

using nlohmann::ordered_json;

// Where QZ Tray is reached and how the client is signed in to it. The defaults are QZ Tray's plain
// WebSocket ports; tests point the host names and ports at a local stand-in.
struct QzConfig {
    QStringList hostNames;
    QList<quint16> ports { 8182, 8283, 8384, 8485 };
    QString certificatePath; // PEM; empty: no certificate configured
    QString signingKeyPath; // PKCS#8 PEM; empty: no key configured
    std::chrono::milliseconds retryDelay { 1000 };
    std::chrono::milliseconds keepAliveInterval { 60000 };
    // A QZ Tray that takes the socket and then says nothing would hold every print for good. The
    // connection attempt (sockets, handshake, tries) ends within the first bound, and each call
    // within the second of being sent; past it the connection is given up.
    std::chrono::milliseconds handshakeTimeout { 10000 };
    std::chrono::milliseconds callTimeout { 60000 };

    // From the installation file (qzHostNames, qzCertificate, qzSigningKey, and optionally qzPorts);
    // throws Error when the file or its qzHostNames are missing.
    static QzConfig fromInstallation();
};

// The "print" option set as QZ Tray expects it, in its order, with the values the caller gives
// (by name) in place of the defaults. Below version 2.2 forceRaw travels as altPrinting, after spool.
ordered_json qzFullPrintOptions(const ordered_json &given, const QString &qzVersion);
// Versions compared numerically, component by component; missing components count as 0.
bool qzVersionBelow(const QString &version, int major, int minor);
// The signed text's input: compact JSON of call, params and timestamp, in that order.
std::string qzHashedText(const QString &call, const ordered_json &params, qint64 timestamp);

// How far a print got before it failed, to tell a refused job from one that may have printed.
enum class QzDelivery {
    NotSent, // it never left the program
    Sent, // it went to QZ Tray, and the connection closed or QZ Tray fell silent before any answer
    Answered, // QZ Tray answered it
};

// The one connection to QZ Tray. Lives on the interface thread; every member is used from there.
class QzClient : public QObject {
    Q_OBJECT

public:
    // Without a configuration it is read from the installation file at the first connection.
    explicit QzClient(std::optional<QzConfig> config = {}, QObject *parent = nullptr);
    ~QzClient() override;

    // The connection the program's screens and print dispatch share.
    static QzClient &shared();

    // True when a connection is open afterwards. Never throws.
    QCoro::Task<bool> ensureConnection();
    // QZ Tray's printers, or none when it cannot be reached or the request fails. Never throws.
    QCoro::Task<QStringList> listPrinters();
    bool isConnected() const;
    // Whether an attempt to connect is under way (callers waiting on it are told its outcome).
    bool isConnecting() const { return m_attempt != nullptr; }
    // The version text QZ Tray reported in the last handshake.
    QString version() const { return m_version; }

    // Sends a signed "print". Completes when QZ Tray accepted the job; throws Error with QZ Tray's
    // error text, "Connection closed before response received", "QZ Tray did not answer" (the
    // connection is then dropped), "Failed to sign request", or at once when no connection is open.
    // The delivery, when given, tells how far the job got.
    QCoro::Task<> print(
        QString printerName, ordered_json options, ordered_json data, std::shared_ptr<QzDelivery> delivery = {});

private:
    struct Reply {
        bool ok = false;
        ordered_json result;
        QString error;
        bool answered = false; // false: the connection ended first
    };
    using PendingReply = Completion<Reply>;
    enum class Opening { Opened, Failed, Silent };

    bool installSecurity();
    QCoro::Task<bool> connectWithRetries();
    QCoro::Task<> connectOnce(QDeadlineTimer deadline);
    QCoro::Task<Opening> openSocket(QWebSocket *socket, QUrl url, QDeadlineTimer deadline);
    QCoro::Task<ordered_json> certificate();
    // The handshake's requests go unsigned and share the attempt's deadline; the calls are signed and
    // each has its own bound from the moment it is sent.
    QCoro::Task<ordered_json> handshakeRequest(ordered_json message, QDeadlineTimer deadline);
    QCoro::Task<ordered_json> signedCall(QString call, ordered_json params, std::shared_ptr<QzDelivery> delivery = {});
    // Sends the text at once and returns where its reply arrives, failing it when no answer comes
    // within the bound; throws when not connected.
    std::shared_ptr<PendingReply> post(const QString &uid, const QString &text, std::chrono::milliseconds bound);
    QCoro::Task<ordered_json> replyTo(std::shared_ptr<PendingReply> pending, std::shared_ptr<QzDelivery> delivery = {});
    bool isOpen() const;
    void adopt(QWebSocket *socket);
    void drop(const QString &pendingError, std::optional<int> closeCode = {}, const QString &reason = {});
    void onTextMessage(const QString &text);
    void onDisconnected();
    QString newUid() const;

    std::optional<QzConfig> m_config;
    bool m_securityInstalled = false;
    std::unique_ptr<QzSigner> m_signer;
    QPointer<QWebSocket> m_socket;
    bool m_handshakeDone = false;
    QString m_version;
    std::shared_ptr<Completion<bool>> m_attempt;
    // Those who waited for a connection attempt, let through one at a time and in order.
    std::shared_ptr<Completion<bool>> m_lineAttempt;
    std::shared_ptr<Completion<bool>> m_lastInLine; // resolved once that caller has gone on
    int m_inLine = 0;
    std::shared_ptr<Completion<bool>> m_lastSigned; // resolved once that signed request has been sent
    QHash<QString, std::shared_ptr<PendingReply>> m_pending;
    QTimer m_keepAlive;
};

// The shared connection, as the rest of the program calls it.
QCoro::Task<bool> ensureQzConnection();
QCoro::Task<QStringList> listQzPrinters();
bool isQzConnected();

// The centre of the primary screen's available area; (0, 0) when the process has no screen (the
// command-line tool runs without a GUI application).
ordered_json qzPosition();

} // namespace lumbra::printing
