/*
 * Checks how pictures named by a badge request are fetched, recognised, cached and placed in the
 * PDF, and that a picture which fails is left off while the badge is still rendered. A local HTTP
 * server, set up in initTestCase, reads from the request path which answer to give and counts each
 * request, so a test can tell a download from a cached result. The image cache outlives a single
 * test, as do the counters, so tests use paths of their own. Expected warnings are announced
 * before the render that causes them.
 */
#include "badge/badgeimages.h"
#include "badge/renderer.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"
#include "support/rawhttpserver.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using namespace lumbra::badge;
using lumbra::test::await;
using lumbra::test::PdfFile;
using lumbra::test::start;

namespace {

QByteArray pngBytes(int width = 20, int height = 10)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    return lumbra::test::encoded(image, "PNG");
}

quint32 crc32(const QByteArray &data)
{
    // Bit by bit, lowest bit first, as PNG defines its checksum. The cast to quint8 matters where
    // char is signed: a byte such as 0x89 would otherwise be widened with ones and disturb the
    // upper bits. 0 - (crc & 1) is all ones or zero, so the constant is applied only when the bit
    // shifted out was set.
    quint32 crc = 0xFFFFFFFF;
    for (char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The length field counts the data alone, while the checksum covers type and data. An empty
    // IEND chunk therefore has length 0 but still a checksum over its four type letters.
    QByteArray body = QByteArray(type) + data;
    QByteArray chunk(4, 0);
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += body;
    QByteArray crc(4, 0);
    qToBigEndian(crc32(body), crc.data());
    return chunk + crc;
}

// A valid, small file that decodes to 20,000 x 20,000 pixels.
QByteArray hugePng()
{
    // Width and height take the first eight bytes, and the three after depth and colour type stay
    // 0.
    QByteArray header(13, 0);
    qToBigEndian(quint32(20000), header.data());
    qToBigEndian(quint32(20000), header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // gray
    // At one bit per pixel a row is 20000 / 8 = 2500 bytes plus one filter byte, so the rows come
    // to 50,020,000 zero bytes, which compress to very little. qCompress puts a four-byte length
    // before the zlib stream; sliced(4) removes it, since IDAT must start with the stream itself.
    const QByteArray rows(qsizetype(20000) * (1 + 2500), 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(rows, 1).sliced(4)) + pngChunk("IEND", {});
}

// Counts image objects rather than the places where they are drawn. A transparency mask would
// count as well, but the pictures served here are opaque, so one picture gives 1.
int imageCount(const QByteArray &pdf)
{
    return int(PdfFile(pdf).streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image")).size());
}

} // namespace

class TestRenderImages : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    QString m_base;
    // Requests by path including the query, never reset between tests. A test that expects an
    // exact count needs a path no other test asks for.
    QHash<QString, int> m_hits;
    QList<QList<QPair<QByteArray, QByteArray>>> m_headers;
    QTcpServer m_silent;
    // Kept so that silentServerTimesOut can answer the connection late and close it. The sockets
    // remain children of m_silent, which deletes them.
    QList<QTcpSocket *> m_silentSockets;

    QString url(const QString &path) const { return m_base + path; }

    BadgeRenderRequest requestWithLogo(const QString &logo) const
    {
        BadgeRenderRequest request;
        request.participant = QJsonObject { { "id", 1 }, { "firstName", "Ada" }, { "lastName", "Lovelace" } };
        request.logo = logo;
        // Without the QR code, and with no profile picture set, the logo is the only image the
        // badge can hold, so imageCount gives 1 when it was embedded and 0 when it was left off.
        request.config.showQrCode = false;
        return request;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Served as /<content type with / as _>/<anything>, e.g. /image_png/a.png; "none" sends no type.
        m_server.route(QStringLiteral("/<arg>/<arg>"),
            [this](const QString &type, const QString &name, const QHttpServerRequest &request) {
                const QString path
                    = request.url().path() + (request.url().hasQuery() ? "?" + request.url().query() : "");
                ++m_hits[path];
                m_headers.append(request.headers());
                if (type == QLatin1String("missing"))
                    return QHttpServerResponse("not here", QHttpServerResponse::StatusCode::NotFound);
                if (type == QLatin1String("redirect")) {
                    QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
                    response.setHeader("Location",
                        name.startsWith(QLatin1String("loop"))         ? request.url().path().toUtf8()
                            : name.startsWith(QLatin1String("scheme")) ? QByteArray("file:///etc/passwd")
                                                                       : QByteArray("http://127.0.0.1:")
                                + QByteArray::number(request.url().port()) + "/image_png/a.png");
                    return response;
                }
                QByteArray body = pngBytes();
                if (name.startsWith(QLatin1String("truncated"))) {
                    const QByteArray jpeg = lumbra::test::encoded(QImage(pngBytes(400, 300)), "JPEG", 90);
                    body = jpeg.left(jpeg.size() / 2);
                } else if (name.startsWith(QLatin1String("corrupt")))
                    body = "these bytes are no image at all";
                else if (name.startsWith(QLatin1String("huge")))
                    body = hugePng();
                QHttpServerResponse response(body);
                // A response made from bytes gets a content type of its own. It has to go first,
                // or the "none" paths would still send one.
                response.clearHeader("Content-Type");
                if (type != QLatin1String("none"))
                    response.setHeader("Content-Type", QString(type).replace('_', '/').toUtf8());
                return response;
            });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://localhost:%1").arg(port);

        // Accepts and never answers.
        QVERIFY(m_silent.listen(QHostAddress::LocalHost, 0));
        connect(&m_silent, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_silent.nextPendingConnection())
                m_silentSockets.append(socket);
        });
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    }

    void formatFromTypeAndUrl_data()
    {
        // The server sends the same PNG bytes on every row but the 404, so the expected format can
        // come only from the declared type or the ending of the URL. An image type decides alone,
        // even with a parameter or in upper case; the ending helps out when the type is generic or
        // absent.
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format"); // -1: nothing
        QTest::newRow("png type") << "/image_png/a" << int(ImageFormat::Png);
        QTest::newRow("jpeg type with parameter") << "/image_jpeg; charset=binary/b" << int(ImageFormat::Jpeg);
        QTest::newRow("jpg type, upper case") << "/IMAGE_JPG/c" << int(ImageFormat::Jpeg);
        QTest::newRow(".PNG ending, generic type") << "/application_octet-stream/d.PNG" << int(ImageFormat::Png);
        QTest::newRow(".jpeg ending, no type") << "/none/e.jpeg" << int(ImageFormat::Jpeg);
        QTest::newRow(".jpg ending") << "/text_plain/f.jpg" << int(ImageFormat::Jpeg);
        QTest::newRow("query hides the ending") << "/application_octet-stream/g.png?v=2" << -1;
        QTest::newRow("png type with query") << "/image_png/h?v=2" << int(ImageFormat::Png);
        QTest::newRow("webp") << "/image_webp/i.webp" << -1;
        QTest::newRow("not an image") << "/text_html/j" << -1;
        QTest::newRow("404") << "/missing/k.png" << -1;
    }
    void formatFromTypeAndUrl()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        // Silent: only network failures are logged (failOnWarning is on).
        const LoadedImagePtr image = await(loadBadgeImage(url(path)));
        QCOMPARE(image ? int(image->format) : -1, format);
        // Bytes declared as JPEG are still the PNG that was sent: loading passes them on without
        // decoding or converting.
        if (image)
            QCOMPARE(image->bytes, pngBytes());
    }

    void plainGetWithoutPlatformHeaders()
    {
        // Drops the requests of earlier tests, so that the single entry expected below is this
        // one. The path is new as well, since a cached picture would send no request at all.
        m_headers.clear();
        QVERIFY(await(loadBadgeImage(url("/image_png/headers.png"))));
        QCOMPARE(m_headers.size(), 1);
        for (const auto &[name, value] : m_headers.first()) {
            const QByteArray lower = name.toLower();
            QVERIFY2(lower != "authorization" && lower != "appid" && lower != "language" && lower != "cookie",
                name.constData());
        }
    }

    void dataUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("format");
        // All rows that carry data carry a PNG, so the JPEG results show that the media type
        // decides and the content is not examined.
        const QString base64 = QString::fromLatin1(pngBytes().toBase64());
        QTest::newRow("png") << "data:image/png;base64," + base64 << int(ImageFormat::Png);
        QTest::newRow("jpg media type") << "data:image/jpg;base64," + base64 << int(ImageFormat::Jpeg);
        QTest::newRow("upper-case media type") << "data:IMAGE/JPEG;base64," + base64 << int(ImageFormat::Jpeg);
        QTest::newRow("svg") << "data:image/svg+xml;base64," + base64 << -1;
        QTest::newRow("not base64 form") << "data:image/png," + base64 << -1;
        QTest::newRow("broken base64") << "data:image/png;base64,@@@@" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void dataUrls()
    {
        QFETCH(QString, url);
        QFETCH(int, format);
        const LoadedImagePtr image = await(loadBadgeImage(url));
        QCOMPARE(image ? int(image->format) : -1, format);
    }

    void concurrentRendersShareOneDownload()
    {
        const QString logo = url("/image_png/shared.png");
        const BadgeRenderRequest request = requestWithLogo(logo);
        // Both start before either awaits: the second finds the first's download in flight.
        auto first = start(renderBadgePdf(request));
        auto second = start(renderBadgePdf(request));
        QCOMPARE(imageCount(await(std::move(first))), 1);
        QCOMPARE(imageCount(await(std::move(second))), 1);
        QCOMPARE(m_hits.value("/image_png/shared.png"), 1);

        // Later renders reuse it, and so does one that names the same URL twice.
        BadgeRenderRequest again = request;
        // Logo and profile picture now have the same URL. The image count stays at 1 because both
        // uses refer to a single image object in the PDF.
        again.participant.insert("profilePicture", logo);
        QCOMPARE(imageCount(await(renderBadgePdf(again))), 1);
        QCOMPARE(m_hits.value("/image_png/shared.png"), 1);
    }

    // The second render must not ask again: the counter stays at 1 although the URL was needed
    // twice.
    void failuresAreRemembered()
    {
        const QString logo = url("/missing/once.png");
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        QCOMPARE(m_hits.value("/missing/once.png"), 1);
    }

    // Pictures are kept up to the budget, the least recently used giving way; one that gave way is
    // fetched again when a badge needs it, and a failed one stays failed.
    void picturesBeyondTheBudgetGiveWay()
    {
        // The cache is measured in encoded bytes, so this budget has room for two of these
        // pictures. Loading a and b fills it, using a again leaves b the oldest, and c takes the
        // place of b. The counters then show a and c fetched once and b twice.
        const qint64 one = pngBytes().size();
        imageCache().setBudget(2 * one);
        const auto load = [this](const QString &name) { return await(loadBadgeImage(url("/image_png/" + name))); };
        const auto hits = [this](const QString &name) { return m_hits.value("/image_png/" + name); };
        QVERIFY(load("budget-a.png") && load("budget-b.png"));
        QVERIFY(load("budget-a.png")); // a is now the more recent
        QVERIFY(load("budget-c.png")); // b gives way
        QCOMPARE(imageCache().keptBytes(), 2 * one);
        QVERIFY(load("budget-a.png") && load("budget-c.png"));
        QCOMPARE(hits("budget-a.png"), 1);
        QCOMPARE(hits("budget-c.png"), 1);
        const LoadedImagePtr again = load("budget-b.png");
        QVERIFY(again);
        QCOMPARE(again->bytes, pngBytes());
        QCOMPARE(hits("budget-b.png"), 2);

        QVERIFY(!await(loadBadgeImage(url("/missing/budget.png"))));
        // Two more pictures fill the whole budget again, yet the failure recorded before them is
        // still known and causes no second request.
        QVERIFY(load("budget-d.png") && load("budget-e.png"));
        QVERIFY(!await(loadBadgeImage(url("/missing/budget.png"))));
        QCOMPARE(m_hits.value("/missing/budget.png"), 1);

        // However small, no more than so many pictures.
        imageCache().setBudget(IMAGE_CACHE_BUDGET);
        // The loop includes its upper bound and so loads one picture more than the cache keeps,
        // which pushes out number 0.
        for (int i = 0; i <= IMAGE_CACHE_PICTURES; ++i)
            QVERIFY(load(QStringLiteral("many-%1.png").arg(i)));
        QCOMPARE(imageCache().keptBytes(), IMAGE_CACHE_PICTURES * one);
        // Number 1 has to be checked before number 0. Fetching 0 again makes another picture give
        // way, and 1 would be the oldest if it had not just been used.
        QVERIFY(load("many-1.png"));
        QCOMPARE(hits("many-1.png"), 1);
        QVERIFY(load("many-0.png"));
        QCOMPARE(hits("many-0.png"), 2);
    }

    void unusableImagesAreLeftOffWithWarning_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("corrupt png") << "/image_png/corrupt.png";
        QTest::newRow("corrupt jpeg") << "/image_jpeg/corrupt.jpg";
        QTest::newRow("truncated jpeg") << "/image_jpeg/truncated.jpg";
        QTest::newRow("20000 x 20000 png") << "/image_png/huge.png";
    }
    void unusableImagesAreLeftOffWithWarning()
    {
        QFETCH(QString, path);
        // The look-ahead matches warnings that do not begin with this phrase, so a download
        // warning would fail the row: these files must load and fail only when they are embedded.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!Failed to embed image)")));
        const QString logo = url(path);
        for (bool blackAndWhite : { false, true }) {
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("^Failed to embed image " + QRegularExpression::escape(logo) + " .+"));
            BadgeRenderRequest request = requestWithLogo(logo);
            request.blackAndWhite = blackAndWhite;
            QCOMPARE(imageCount(await(renderBadgePdf(request))), 0);
        }
        // Both renders warn, but the file is fetched once. The bytes stay cached even though they
        // cannot be drawn.
        QCOMPARE(m_hits.value(path), 1);
    }

    // A photo too large to decode whole (72 Mpx, past the decoder's limit) still appears: in colour it
    // goes in as it came, in black and white it is decoded at most 600 dpi of its 20 mm box.
    void largePhotoAppears()
    {
        const QByteArray jpeg = lumbra::test::flatJpeg(9000, 8000, 90);
        // Makes sure the test still covers its case: if the decoder's limit rose above this size,
        // the rest would prove nothing about large photos.
        QVERIFY(exceedsDecodeLimit(jpeg, ImageFormat::Jpeg));
        BadgeRenderRequest request = requestWithLogo(QString());
        request.logo.reset();
        request.participant.insert("profilePicture", "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64()));
        for (bool blackAndWhite : { false, true }) {
            request.blackAndWhite = blackAndWhite;
            const PdfFile pdf(await(renderBadgePdf(request)));
            const auto images = pdf.streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image"));
            QCOMPARE(images.size(), 1);
            const int width = images.first().second.value(QLatin1String("/Width")).toInt();
            const int height = images.first().second.value(QLatin1String("/Height")).toInt();
            if (blackAndWhite) {
                // 20 mm at 600 dpi is 20 / 25.4 * 600 = 472.4 pixels, hence at most 473. The lower
                // bound rejects a picture reduced far more than needed. The height must follow the
                // 9000 to 8000 ratio, for example 420 for a width of 473.
                QVERIFY2(width <= 473 && width >= 400, qPrintable(QString::number(width)));
                QCOMPARE(height, qRound(width * 8000.0 / 9000));
            } else {
                QCOMPARE(width, 9000);
            }
        }
    }

    void networkFailureIsWarnedAndLeftOff()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString logo = QStringLiteral("http://localhost:%1/logo.png").arg(closed.serverPort());
        closed.close();
        // Each of these calls absorbs one message and fails the test if it never comes, so the
        // first render must give both warnings.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP request failed")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Failed to load image " + QRegularExpression::escape(logo)));
        const QByteArray pdf = await(renderBadgePdf(requestWithLogo(logo)));
        QCOMPARE(imageCount(pdf), 0);
        // Not tried again in this run: no second warning.
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
    }

    void refusedRedirectsLeaveTheImageOff_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("out of scope host") << "outside.png";
        QTest::newRow("refused scheme") << "scheme.png";
        QTest::newRow("loop") << "loop.png";
    }
    void refusedRedirectsLeaveTheImageOff()
    {
        QFETCH(QString, name);
        // Distinct URLs, since a failed image is remembered for the run.
        for (int i = 0; i < 10; ++i) {
            const QString logo = url(QStringLiteral("/redirect/%1?%2").arg(name).arg(i));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP request failed: .*redirect")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to load image ")));
            QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        }
    }

    void endlessImageIsRefusedPastItsLimit_data()
    {
        QTest::addColumn<qint64>("contentLength"); // -1: no header
        QTest::addColumn<qint64>("bodyBytes");
        const qint64 mib = 1024 * 1024;
        // Without a Content-Length the loader has to count what arrives and stop by itself. The
        // other row announces one byte more than 32 MiB but has only 4096 to send, so there the
        // refusal must come from the header.
        QTest::newRow("endless body") << -1LL << 256 * mib;
        QTest::newRow("Content-Length over 32 MiB") << 32 * mib + 1 << 4096LL;
    }
    void endlessImageIsRefusedPastItsLimit()
    {
        QFETCH(qint64, contentLength);
        QFETCH(qint64, bodyBytes);
        lumbra::test::RawHttpServer server(
            { "image/png", contentLength < 0 ? std::nullopt : std::optional(contentLength), bodyBytes });
        QVERIFY(server.listen());
        const QString logo = server.url(QStringLiteral("/endless.png"));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^HTTP request failed: .*larger than the limit of 33554432 bytes")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Failed to load image " + QRegularExpression::escape(logo)));
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        // The limit is 32 MiB and the endless body 256 MiB. Staying below 128 MiB shows that the
        // transfer was cut off, with room for bytes already on their way in buffers.
        QVERIFY2(server.bytesSent() < 128 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
    }

    void silentServerTimesOut()
    {
        setImageLoadTimeout(std::chrono::milliseconds(300));
        const QString logo = QStringLiteral("http://localhost:%1/slow.png").arg(m_silent.serverPort());
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression("^Failed to load image " + QRegularExpression::escape(logo) + " no answer"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        // Far above the 300 ms set here but below the usual 10 seconds, so a slow machine passes
        // while an ignored setting does not.
        QVERIFY(timer.elapsed() < 5000);
        setImageLoadTimeout(std::chrono::seconds(10));

        // A late answer to the abandoned request changes nothing; it lets the reply end before exit.
        QTRY_COMPARE(m_silentSockets.size(), 1);
        QTcpSocket *socket = m_silentSockets.first();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QTest::qWait(50);
        // The URL stays failed for the run, so this render returns without waiting for the server
        // again.
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
    }
};

QTEST_GUILESS_MAIN(TestRenderImages)
#include "tst_renderimages.moc"
