#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace lumbra::test {

// A fresh RSA-2048 key (PKCS#8 PEM) and a self-signed certificate for it, made with the openssl
// command in the given folder. Fails the calling test (QFAIL-like: empty paths) when openssl fails.
struct QzTestKeys {
    QString certificatePath;
    QString keyPath;
    QByteArray certificatePem;
};
QzTestKeys makeQzTestKeys(const QString &dir);

// True when signature (raw bytes) is an RSA-SHA512 signature of signedBytes by the key of the PEM
// certificate.
bool verifySha512(const QByteArray &certificatePem, const QByteArray &signedBytes, const QByteArray &signature);

// A local stand-in for QZ Tray: a WebSocket server on localhost that speaks its request protocol,
// checks every signed request against the certificate the client sent (or the one configured), and
// records every frame. Printers can be made to fail or to take their time; connections can be dropped,
// and the stand-in can fall silent like a QZ Tray that hangs.
class QzStandIn : public QObject {
    Q_OBJECT

public:
    // The steps of a connection, in order, where the stand-in can fall silent.
    enum class Stage {
        None,
        Upgrade, // the socket is accepted, the WebSocket opening is never answered
        Version, // "getVersion"
        Certificate, // the certificate message
        Print, // "print": the job is not taken
    };
    Q_ENUM(Stage)
    // Whether a "print" closes the connection instead of being answered, and when.
    enum class PrintDrop {
        None,
        BeforeTaking, // nothing prints
        AfterTaking, // the badge prints; the client never hears so
    };
    Q_ENUM(PrintDrop)
    struct Frame {
        std::chrono::steady_clock::time_point at;
        QString text;
        int fragments = 1; // WebSocket frames the message came in
    };
    struct Job {
        QString printer;
        nlohmann::ordered_json options;
        QString data; // the Base64 PDF of the first data element
    };

    explicit QzStandIn(QObject *parent = nullptr);
    ~QzStandIn() override;

    // Listens on localhost; 0 picks a free port.
    bool listen(quint16 port = 0);
    quint16 port() const;

    void setVersion(const QString &version) { m_version = version; }
    // The certificate whose key must have made every signature. Without one, the certificate the
    // client sent in its handshake is used.
    void setTrustedCertificate(const QByteArray &pem) { m_trusted = pem; }
    // The reply to "printers.find", as QZ Tray would send it (a list, or a single name).
    void setPrinters(const nlohmann::ordered_json &result) { m_printers = result; }
    void failPrinter(const QString &name, const QString &error) { m_failing.insert(name, error); }
    void stopFailing() { m_failing.clear(); }
    void setPrintDelay(std::chrono::milliseconds delay) { m_printDelay = delay; }
    // The next `prints` prints (every one when negative) close their connection instead of being answered.
    void setDropOnPrint(PrintDrop drop, int prints = 1)
    {
        m_printDrop = drop;
        m_dropsLeft = prints;
    }
    // From that stage on, each connection keeps its socket open and answers nothing more.
    void setMuteAt(Stage stage) { m_muteAt = stage; }
    // Answers the certificate message with this error instead of accepting it.
    void setCertificateError(const QString &error) { m_certificateError = error; }

    // Closes every connection, as QZ Tray does when it quits; jobs not yet answered are not printed.
    void dropConnections();
    // Refuses new connections from now on; those open stay.
    void stopListening() { m_tcp.close(); }
    void sendToClients(const QString &text);

    QList<Frame> frames() const { return m_frames; }
    QStringList frameTexts() const;
    void clearFrames() { m_frames.clear(); }
    QList<Job> acceptedJobs() const { return m_accepted; }
    void clearAcceptedJobs() { m_accepted.clear(); }
    // Requests refused because of their signature, and other breaches of the protocol seen.
    QStringList violations() const { return m_violations; }
    // Sockets accepted, and those still open (closed by either side: no longer counted).
    int connectionCount() const { return m_connections; }
    int openConnections() const { return int(m_peers.size() + m_unanswered.size()); }
    // Close codes and reasons of connections the client closed.
    QList<QPair<int, QString>> clientCloses() const { return m_clientCloses; }

Q_SIGNALS:
    void frameReceived(const QString &text);
    void printReceived(const QString &printer);
    // A job the stand-in took (answered as printed).
    void jobAccepted(const lumbra::test::QzStandIn::Job &job);

private:
    struct Peer {
        QByteArray certificate; // as sent in the handshake; empty until then
        bool certificateSeen = false;
        bool closing = false;
        bool silent = false; // reached the stage it is mute at
        int fragments = 0; // of the message being received
    };

    void onNewConnection();
    void onMessage(QWebSocket *socket, const QString &text);
    void reply(QWebSocket *socket, const std::string &uid, const nlohmann::ordered_json &result);
    void replyError(QWebSocket *socket, const std::string &uid, const QString &error);
    // Empty when the signature of the message is right; else why not.
    QString checkSignature(const Peer &peer, const nlohmann::ordered_json &message) const;
    void checkEnvelope(const nlohmann::ordered_json &message);
    // Whether the peer falls silent on reaching this stage (and stays so).
    bool mutes(Peer &peer, Stage stage) const;
    // Whether this print is one to close the connection on, and counts it.
    bool dropsThisPrint(PrintDrop when);

    QTcpServer m_tcp;
    std::unique_ptr<QWebSocketServer> m_server;
    QHash<QWebSocket *, Peer> m_peers;
    QString m_version = QStringLiteral("2.2.4");
    QByteArray m_trusted;
    nlohmann::ordered_json m_printers = nlohmann::ordered_json::array();
    QHash<QString, QString> m_failing;
    std::chrono::milliseconds m_printDelay { 0 };
    PrintDrop m_printDrop = PrintDrop::None;
    int m_dropsLeft = 0;
    Stage m_muteAt = Stage::None;
    QSet<QTcpSocket *> m_unanswered; // accepted while mute at the WebSocket opening
    QString m_certificateError;
    QList<Frame> m_frames;
    QList<Job> m_accepted;
    QStringList m_violations;
    int m_connections = 0;
    QList<QPair<int, QString>> m_clientCloses;
};

} // namespace lumbra::test
