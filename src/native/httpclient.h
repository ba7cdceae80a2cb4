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

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    HttpHeaders headers; // sent in this order
    std::optional<QByteArray> body;
    // Limits for requests to servers other than the platform (the update manifest); the platform's
    // own requests leave the client's defaults. A time-out or an oversized body is a transport failure.
    int timeoutMs = 0; // 0: none
    qint64 maxBodyBytes = -1; // -1: no limit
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
// the machine. A request that cannot be carried out throws Error with an empty message (the
// description goes to the console as a warning, unless the request is quiet). No proxy or certificate
// option is set, and no time-out unless the request asks for one.
class HttpClient {
public:
    // One client per thread (the network manager is bound to its thread).
    static HttpClient &shared();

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
