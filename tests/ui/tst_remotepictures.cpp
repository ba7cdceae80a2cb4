#include "support/images.h"
#include "support/rawhttpserver.h"
#include "ui/widgets/remotepictures.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using lumbra::ui::RemotePictures;

class TestRemotePictures : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    QString m_base;

    // The picture once it has arrived or failed; the first request starts its fetch.
    static QPixmap fetched(const QString &url)
    {
        RemotePictures &pictures = RemotePictures::shared();
        QSignalSpy arrived(&pictures, &RemotePictures::pictureArrived);
        QPixmap picture = pictures.picture(url, 40, 20, 1.0);
        while (picture.isNull() && !pictures.hasFailed(url) && arrived.wait(20000))
            picture = pictures.picture(url, 40, 20, 1.0);
        return picture;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/photo.jpg"), [] {
            static const QByteArray photo = lumbra::test::flatJpeg(6000, 4000, 200);
            return QHttpServerResponse("image/jpeg", photo);
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QStringLiteral("http://localhost:%1").arg(port);
    }

    void cleanupTestCase() { QTRY_VERIFY_WITH_TIMEOUT(!RemotePictures::shared().isFetching(), 20000); }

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
};

QTEST_MAIN(TestRemotePictures)
#include "tst_remotepictures.moc"
