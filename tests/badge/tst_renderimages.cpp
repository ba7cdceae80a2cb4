#include "badge/badgeimages.h"
#include "badge/renderer.h"
#include "pdfinspect.h"
#include "support/async.h"
#include "support/images.h"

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
    QByteArray header(13, 0);
    qToBigEndian(quint32(20000), header.data());
    qToBigEndian(quint32(20000), header.data() + 4);
    header[8] = 1; // bit depth
    header[9] = 0; // gray
    const QByteArray rows(qsizetype(20000) * (1 + 2500), 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(rows, 1).sliced(4)) + pngChunk("IEND", {});
}

int imageCount(const QByteArray &pdf)
{
    return int(PdfFile(pdf).streamsWith(QStringLiteral("/Subtype"), QStringLiteral("/Image")).size());
}

} // namespace

class TestRenderImages : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    QString m_base;
    QHash<QString, int> m_hits;
    QList<QList<QPair<QByteArray, QByteArray>>> m_headers;
    QTcpServer m_silent;
    QList<QTcpSocket *> m_silentSockets;

    QString url(const QString &path) const { return m_base + path; }

    BadgeRenderRequest requestWithLogo(const QString &logo) const
    {
        BadgeRenderRequest request;
        request.participant = QJsonObject { { "id", 1 }, { "firstName", "Ada" }, { "lastName", "Lovelace" } };
        request.logo = logo;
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
                QByteArray body = pngBytes();
                if (name.startsWith(QLatin1String("corrupt")))
                    body = "these bytes are no image at all";
                else if (name.startsWith(QLatin1String("huge")))
                    body = hugePng();
                QHttpServerResponse response(body);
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
        if (image)
            QCOMPARE(image->bytes, pngBytes());
    }

    void plainGetWithoutPlatformHeaders()
    {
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
        again.participant.insert("profilePicture", logo);
        QCOMPARE(imageCount(await(renderBadgePdf(again))), 1);
        QCOMPARE(m_hits.value("/image_png/shared.png"), 1);
    }

    void failuresAreRemembered()
    {
        const QString logo = url("/missing/once.png");
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
        QCOMPARE(m_hits.value("/missing/once.png"), 1);
    }

    void unusableImagesAreLeftOffWithWarning_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("corrupt png") << "/image_png/corrupt.png";
        QTest::newRow("corrupt jpeg") << "/image_jpeg/corrupt.jpg";
        QTest::newRow("20000 x 20000 png") << "/image_png/huge.png";
    }
    void unusableImagesAreLeftOffWithWarning()
    {
        QFETCH(QString, path);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!Failed to embed image)")));
        const QString logo = url(path);
        for (bool blackAndWhite : { false, true }) {
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression("^Failed to embed image " + QRegularExpression::escape(logo) + " .+"));
            BadgeRenderRequest request = requestWithLogo(logo);
            request.blackAndWhite = blackAndWhite;
            QCOMPARE(imageCount(await(renderBadgePdf(request))), 0);
        }
        QCOMPARE(m_hits.value(path), 1);
    }

    void networkFailureIsWarnedAndLeftOff()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const QString logo = QStringLiteral("http://localhost:%1/logo.png").arg(closed.serverPort());
        closed.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP request failed")));
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression("^Failed to load image " + QRegularExpression::escape(logo)));
        const QByteArray pdf = await(renderBadgePdf(requestWithLogo(logo)));
        QCOMPARE(imageCount(pdf), 0);
        // Not tried again in this run: no second warning.
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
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
        QVERIFY(timer.elapsed() < 5000);
        setImageLoadTimeout(std::chrono::seconds(10));

        // A late answer to the abandoned request changes nothing; it lets the reply end before exit.
        QTRY_COMPARE(m_silentSockets.size(), 1);
        QTcpSocket *socket = m_silentSockets.first();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        QTRY_COMPARE(socket->state(), QAbstractSocket::UnconnectedState);
        QTest::qWait(50);
        QCOMPARE(imageCount(await(renderBadgePdf(requestWithLogo(logo)))), 0);
    }
};

QTEST_GUILESS_MAIN(TestRenderImages)
#include "tst_renderimages.moc"
