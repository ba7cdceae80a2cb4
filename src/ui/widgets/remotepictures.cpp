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
// The largest decoded picture: centreSquare below gives at most this many bytes.
constexpr qsizetype LARGEST_DECODED_BYTES = qsizetype(STORED_SIDE) * STORED_SIDE * 4;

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

RemotePictures::RemotePictures() : m_images(DEFAULT_DECODED_BYTES), m_rounded(DEFAULT_ROUNDED_BYTES) { }

void RemotePictures::setBudgets(qsizetype decodedBytes, qsizetype roundedBytes)
{
    m_images.setMaxCost(std::max(decodedBytes, LARGEST_DECODED_BYTES));
    m_rounded.setMaxCost(roundedBytes);
}

RemotePictures &RemotePictures::shared()
{
    static RemotePictures *pictures = new RemotePictures;
    return *pictures;
}

QPixmap RemotePictures::picture(const QString &url, int logicalSize, int radius, qreal dpr)
{
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(url).arg(logicalSize).arg(radius).arg(dpr);
    // Asking for the pixmap is a use of its decoded picture too, so that the pictures of the rows in
    // view are the last to go.
    const QImage *image = m_images.object(url);
    if (const QPixmap *found = m_rounded.object(key))
        return *found;
    if (!image) {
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
    // A pixmap over the whole budget is not kept: QCache refuses it and it is drawn afresh each time.
    m_rounded.insert(key, new QPixmap(rounded), qsizetype(side) * side * rounded.depth() / 8);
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
        m_images.insert(url, new QImage(image), image.sizeInBytes());
    Q_EMIT pictureArrived(url);
}

} // namespace lumbra::ui
