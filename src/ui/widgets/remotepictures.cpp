#include "ui/widgets/remotepictures.h"

#include "badge/badgeimages.h"
#include "native/detach.h"
#include "native/error.h"
#include "native/httpclient.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace lumbra::ui {

namespace {

// Enough for the card picture at a pixel ratio of up to 3.
constexpr int STORED_SIDE = 192;

// The centre square of `image`, scaled down to at most `maxSide` pixels a side.
QImage centreSquare(const QImage &image, int maxSide)
{
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    if (side <= maxSide)
        return square.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return square.scaled(maxSide, maxSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodePicture(const QByteArray &body)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A photo of many megapixels is decoded small straight away (JPEG decodes at a fraction of its
    // size), not at full size first: several pictures decode at once.
    const QSize size = reader.size();
    const int shortSide = size.isValid() ? std::min(size.width(), size.height()) : 0;
    if (shortSide > 2 * STORED_SIDE)
        reader.setScaledSize(size * (double(STORED_SIDE) / shortSide));
    QImage image;
    if (!reader.read(&image))
        return {};
    return centreSquare(image, STORED_SIDE);
}

} // namespace

RemotePictures &RemotePictures::shared()
{
    static RemotePictures *pictures = new RemotePictures;
    return *pictures;
}

QPixmap RemotePictures::picture(const QString &url, int logicalSize, int radius, qreal dpr)
{
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(url).arg(logicalSize).arg(radius).arg(dpr);
    if (const auto found = m_rounded.constFind(key); found != m_rounded.constEnd())
        return *found;
    const auto image = m_images.constFind(url);
    if (image == m_images.constEnd()) {
        if (!m_pending.contains(url) && !m_failed.contains(url)) {
            m_pending.insert(url);
            detach(fetch(url));
        }
        return {};
    }
    const int side = qRound(logicalSize * dpr);
    QPixmap rounded(side, side);
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, side, side), radius * dpr, radius * dpr);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(0, 0, side, side), *image);
    }
    rounded.setDevicePixelRatio(dpr);
    m_rounded.insert(key, rounded);
    return rounded;
}

QCoro::Task<> RemotePictures::fetch(QString url)
{
    QImage image;
    try {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = badge::IMAGE_BODY_LIMIT;
        const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
        if (response.isOk()) {
            const QByteArray body = response.body;
            image = co_await QtConcurrent::run(decodePicture, body);
        }
    } catch (const Error &) {
    }
    m_pending.remove(url);
    if (image.isNull())
        m_failed.insert(url);
    else
        m_images.insert(url, image);
    Q_EMIT pictureArrived(url);
}

} // namespace lumbra::ui
