#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace lumbra {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Far more than any platform reply; a body that goes on past it is refused while it arrives.
inline constexpr qint64 PLATFORM_BODY_LIMIT = 256LL * 1024 * 1024;
// How long a request may go without any sign of its reply unless it says otherwise. The network
// manager runs at most six connections per host, so a request that never ends would hold one of
// them for good and, six of them, keep every later request from the host.
inline constexpr int DEFAULT_IDLE_TIMEOUT_MS = 30000;

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    HttpHeaders headers; // sent in this order
    std::optional<QByteArray> body;
    // The request fails once the reply announces or delivers a longer body.
    qint64 maxBodyBytes = PLATFORM_BODY_LIMIT;
    // Time-outs; either ends the request as a transport failure. `timeoutMs` bounds the whole
    // request; `idleTimeoutMs` bounds each wait for the reply to begin or for more of its body, so a
    // long list still arrives over a slow link while a server that has gone silent does not hold on.
    int timeoutMs = 0; // 0: none
    int idleTimeoutMs = DEFAULT_IDLE_TIMEOUT_MS; // 0: none
    bool uncached = false; // neither answered from nor kept in any local cache
    bool quiet = false; // a transport failure is not written to the console
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    bool isOk() const { return status >= 200 && status <= 299; }
    // Case-insensitive lookup; the first header of that name, or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// The one HTTP client. Its scope admits https:// to any host and plain http:// only to the host
// "localhost"; anything else, including a redirect hop out of scope, is refused before it leaves
// the machine. A request that cannot be carried out (a refused or endless redirect, a body over the
// request's limit, a time-out) throws Error with an empty message, as a dropped connection does (the
// description goes to the console as a warning, unless the request is quiet). No proxy or
// certificate option is set.
class HttpClient {
public:
    // One client per thread (the network manager is bound to its thread).
    static HttpClient &shared();
    // Requests of every client in the process that have not ended yet (a program about to end may
    // let them finish first).
    static int requestsInFlight();

    static bool inScope(const QUrl &url);

    QCoro::Task<HttpResponse> send(HttpRequest request);
    // A plain GET without headers. (No defaulted arguments: g++ 12 destroys a braced default twice
    // inside a co_await expression.)
    QCoro::Task<HttpResponse> get(QString url);

    HttpClient();
    ~HttpClient();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace lumbra
