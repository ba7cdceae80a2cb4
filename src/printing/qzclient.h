#pragma once

#include "printing/completion.h"
#include "printing/qzsigner.h"

#include <QCoro/QCoroTask>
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
    // error text, "Connection closed before response received", "Failed to sign request", or at
    // once when no connection is open.
    QCoro::Task<> print(QString printerName, ordered_json options, ordered_json data);

private:
    struct Reply {
        bool ok = false;
        ordered_json result;
        QString error;
    };
    using PendingReply = Completion<Reply>;

    bool installSecurity();
    QCoro::Task<bool> connectWithRetries();
    QCoro::Task<> connectOnce();
    QCoro::Task<bool> openSocket(QWebSocket *socket, QUrl url);
    QCoro::Task<ordered_json> certificate();
    QCoro::Task<ordered_json> request(QString call, std::optional<ordered_json> params, bool sign);
    QCoro::Task<ordered_json> send(ordered_json message);
    // Sends the text at once and returns where its reply arrives; throws when not connected.
    std::shared_ptr<PendingReply> post(const QString &uid, const QString &text);
    QCoro::Task<ordered_json> replyTo(std::shared_ptr<PendingReply> pending);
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
