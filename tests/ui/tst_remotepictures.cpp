#include "support/images.h"
#include "support/rawhttpserver.h"
#include "ui/widgets/remotepictures.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using lumbra::ui::RemotePictures;

namespace {

// A served photo is kept at 192 px a side (ARGB, 4 bytes a pixel) and drawn at 40 px a side.
constexpr qsizetype PICTURE_BYTES = 192 * 192 * 4;
constexpr qsizetype PIXMAP_BYTES = 40 * 40 * 4;

} // namespace

class TestRemotePictures : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    QString m_base;
    QHash<QString, int> m_downloads; // by the name in the query
    // A cache of each test's own, with budgets of its own.
    std::unique_ptr<RemotePictures> m_pictures;

    // The picture once it has arrived or failed; the first request starts its fetch.
    static QPixmap fetched(const QString &url, RemotePictures &pictures = RemotePictures::shared())
    {
        QSignalSpy arrived(&pictures, &RemotePictures::pictureArrived);
        QPixmap picture = pictures.picture(url, 40, 20, 1.0);
        while (picture.isNull() && !pictures.hasFailed(url) && arrived.wait(20000))
            picture = pictures.picture(url, 40, 20, 1.0);
        return picture;
    }

    // The picture as it is held now, without waiting; a request that finds none starts its fetch.
    QPixmap held(const QString &url) const { return m_pictures->picture(url, 40, 20, 1.0); }

    // A photo served as /pic?<name>, or as /missing?<name> (not found) or /garbled?<name> (no image).
    QString url(const QString &name, const QString &path = QStringLiteral("/pic")) const
    {
        return m_base + path + QLatin1Char('?') + name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/photo.jpg"), [] {
            static const QByteArray photo = lumbra::test::flatJpeg(6000, 4000, 200);
            return QHttpServerResponse("image/jpeg", photo);
        });
        m_server.route(QStringLiteral("/pic"), [this](const QHttpServerRequest &request) {
            static const QByteArray photo = lumbra::test::flatJpeg(400, 300, 90);
            ++m_downloads[request.url().query()];
            return QHttpServerResponse("image/jpeg", photo);
        });
        m_server.route(QStringLiteral("/missing"), [this](const QHttpServerRequest &request) {
            ++m_downloads[request.url().query()];
            return QHttpServerResponse("not here", QHttpServerResponse::StatusCode::NotFound);
        });
        m_server.route(QStringLiteral("/garbled"), [this](const QHttpServerRequest &request) {
            ++m_downloads[request.url().query()];
            return QHttpServerResponse("image/jpeg", QByteArray("these bytes are no picture"));
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://localhost:%1").arg(port);
    }

    void cleanupTestCase() { QTRY_VERIFY_WITH_TIMEOUT(!RemotePictures::shared().isFetching(), 20000); }

    void init()
    {
        m_downloads.clear();
        m_pictures = std::make_unique<RemotePictures>();
    }

    // A fetch still under way would come back to a cache that is gone.
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_pictures->isFetching(), 20000);
        m_pictures.reset();
    }

    // A picture of more than 32 MiB is refused while it arrives, never held whole: with an endless
    // body the server gets to send little more than the limit, and one that announces its size is
    // refused from its headers.
    void oversizedPictureIsRefused_data()
    {
        QTest::addColumn<qint64>("contentLength"); // -1: no header
        QTest::addColumn<qint64>("bodyBytes");
        const qint64 mib = 1024 * 1024;
        QTest::newRow("endless body") << -1LL << 256 * mib;
        QTest::newRow("Content-Length over 32 MiB") << 32 * mib + 1 << 4096LL;
    }
    void oversizedPictureIsRefused()
    {
        QFETCH(qint64, contentLength);
        QFETCH(qint64, bodyBytes);
        lumbra::test::RawHttpServer server(
            { "image/png", contentLength < 0 ? std::nullopt : std::optional(contentLength), bodyBytes });
        QVERIFY(server.listen());
        const QString url = server.url(QStringLiteral("/avatar.png"));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("^HTTP request failed: .*larger than the limit of 33554432 bytes")));
        QVERIFY(fetched(url).isNull());
        QVERIFY(RemotePictures::shared().hasFailed(url));
        QVERIFY2(server.bytesSent() < 128 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
    }

    // A photo of 24 megapixels still shows, cropped to its centre square.
    void largePhotoArrives()
    {
        const QPixmap picture = fetched(m_base + QStringLiteral("/photo.jpg"));
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), QSize(40, 40));
        const QColor centre = picture.toImage().pixelColor(20, 20);
        QVERIFY2(qAbs(centre.red() - 200) <= 2, qPrintable(centre.name()));
    }

    // Within a budget of two decoded pictures, and with no pixmap kept so that every request reaches
    // them, the picture asked for least recently goes first. A held picture costs no download; a
    // dropped one comes back with a second download, and its arrival is told again.
    void leastRecentlyUsedPictureIsDropped()
    {
        m_pictures->setBudgets(2 * PICTURE_BYTES, 0);
        const QString a = url("a"), b = url("b"), c = url("c");
        QVERIFY(!fetched(a, *m_pictures).isNull());
        QVERIFY(!fetched(b, *m_pictures).isNull());
        QVERIFY(!held(a).isNull()); // a is now newer than b
        QVERIFY(!fetched(c, *m_pictures).isNull());
        QVERIFY(!held(a).isNull());
        QVERIFY(!held(c).isNull());
        QCOMPARE(m_downloads, (QHash<QString, int> { { "a", 1 }, { "b", 1 }, { "c", 1 } }));

        QSignalSpy arrived(m_pictures.get(), &RemotePictures::pictureArrived);
        QVERIFY(held(b).isNull());
        QVERIFY(m_pictures->isFetching());
        QVERIFY(!fetched(b, *m_pictures).isNull());
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(arrived.first().first().toString(), b);
        QCOMPARE(m_downloads.value("b"), 2);
        // b's return pushed out a, which c had passed.
        QVERIFY(!held(c).isNull());
        QVERIFY(held(a).isNull());
        QVERIFY(!fetched(a, *m_pictures).isNull());
        QCOMPARE(m_downloads, (QHash<QString, int> { { "a", 2 }, { "b", 2 }, { "c", 1 } }));
    }

    // A picture asked for again and again, at two sizes, while it is on its way and after, is fetched
    // once, even under budgets smaller than itself: the newest is always kept.
    void pictureInUseIsFetchedOnce()
    {
        m_pictures->setBudgets(0, 0);
        const QString a = url("a");
        QSignalSpy arrived(m_pictures.get(), &RemotePictures::pictureArrived);
        for (int i = 0; i < 3; ++i) {
            QVERIFY(held(a).isNull());
            QVERIFY(m_pictures->picture(a, 64, 8, 2.0).isNull());
        }
        QVERIFY(arrived.wait(20000));
        QVERIFY(!m_pictures->isFetching());
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(held(a).size(), QSize(40, 40));
            QCOMPARE(m_pictures->picture(a, 64, 8, 2.0).size(), QSize(128, 128));
        }
        QVERIFY(!m_pictures->isFetching());
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(m_downloads.value("a"), 1);
    }

    // A rounded pixmap that was dropped is drawn again from the decoded picture, with no download.
    void droppedPixmapIsRedrawnFromHeldPicture()
    {
        m_pictures->setBudgets(RemotePictures::DEFAULT_DECODED_BYTES, PIXMAP_BYTES);
        const QString a = url("a");
        const QPixmap first = fetched(a, *m_pictures);
        QVERIFY(!first.isNull());
        QCOMPARE(held(a).cacheKey(), first.cacheKey());
        QVERIFY(!fetched(url("b"), *m_pictures).isNull());
        const QPixmap again = held(a);
        QVERIFY(!again.isNull());
        QVERIFY(again.cacheKey() != first.cacheKey());
        QVERIFY(!m_pictures->isFetching());
        QCOMPARE(m_downloads.value("a"), 1);
    }

    // An address that gave no picture is not asked again, however many pictures come and go.
    void failedAddressStaysFailed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not found") << QStringLiteral("/missing");
        QTest::newRow("not a picture") << QStringLiteral("/garbled");
    }
    void failedAddressStaysFailed()
    {
        QFETCH(QString, path);
        m_pictures->setBudgets(PICTURE_BYTES, PIXMAP_BYTES);
        const QString failing = url("x", path);
        QVERIFY(fetched(failing, *m_pictures).isNull());
        QVERIFY(m_pictures->hasFailed(failing));
        QVERIFY(!fetched(url("a"), *m_pictures).isNull());
        QVERIFY(!fetched(url("b"), *m_pictures).isNull());
        QVERIFY(held(failing).isNull());
        QVERIFY(!m_pictures->isFetching());
        QVERIFY(m_pictures->hasFailed(failing));
        QCOMPARE(m_downloads.value("x"), 1);
    }
};

QTEST_MAIN(TestRemotePictures)
#include "tst_remotepictures.moc"
