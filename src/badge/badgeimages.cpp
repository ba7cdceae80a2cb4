#include "badge/badgeimages.h"

#include "native/error.h"
#include "native/httpclient.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace lumbra::badge {

namespace {

std::chrono::milliseconds loadTimeout = std::chrono::seconds(10);
// No badge needs a bigger picture; a server that sends more is cut off while it sends.
constexpr qint64 imageBodyLimit = 32LL * 1024 * 1024;

// One download in flight. The timer and the reply race to settle it; whichever comes second finds
// it settled and does nothing.
struct PendingLoad {
    QPromise<LoadedImagePtr> promise;
    bool settled = false;

    void settle(LoadedImagePtr image)
    {
        if (settled)
            return;
        settled = true;
        promise.addResult(std::move(image));
        promise.finish();
    }
};

void warnLoadFailed(const QString &url, const QString &error)
{
    qWarning().noquote() << "Failed to load image" << urlForLog(url) << error;
}

QCoro::Task<> download(QString url, std::shared_ptr<PendingLoad> pending)
{
    try {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = imageBodyLimit;
        const HttpResponse response = co_await HttpClient::shared().send(std::move(request));
        if (!response.isOk()) {
            pending->settle(nullptr);
            co_return;
        }
        const QString contentType = QString::fromLatin1(response.header("Content-Type").value_or(QByteArray()));
        const std::optional<ImageFormat> format = formatOfResponse(contentType, url);
        if (!format) {
            pending->settle(nullptr);
            co_return;
        }
        pending->settle(std::make_shared<const LoadedImage>(LoadedImage { response.body, *format }));
    } catch (const Error &error) {
        if (!pending->settled)
            warnLoadFailed(url, error.message());
        pending->settle(nullptr);
    } catch (const std::exception &error) {
        if (!pending->settled)
            warnLoadFailed(url, QString::fromUtf8(error.what()));
        pending->settle(nullptr);
    }
}

QFuture<LoadedImagePtr> startLoad(const QString &url)
{
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const std::optional<LoadedImage> image = decodeDataUrl(url);
        return QtFuture::makeReadyFuture(image ? std::make_shared<const LoadedImage>(*image) : LoadedImagePtr());
    }
    auto pending = std::make_shared<PendingLoad>();
    pending->promise.start();
    QFuture<LoadedImagePtr> future = pending->promise.future();
    QTimer::singleShot(loadTimeout, [url, pending] {
        if (pending->settled)
            return;
        warnLoadFailed(url, QStringLiteral("no answer within %1 ms").arg(loadTimeout.count()));
        pending->settle(nullptr);
    });
    // Runs on by itself; the promise carries its result to every render that waits for this URL.
    download(url, pending);
    return future;
}

} // namespace

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

void setImageLoadTimeout(std::chrono::milliseconds timeout)
{
    loadTimeout = timeout;
}

std::optional<ImageFormat> formatOfMediaType(const QString &mediaType)
{
    const QString type = mediaType.toLower();
    if (type.contains(QLatin1String("png")))
        return ImageFormat::Png;
    if (type.contains(QLatin1String("jpeg")) || type.contains(QLatin1String("jpg")))
        return ImageFormat::Jpeg;
    return std::nullopt;
}

std::optional<ImageFormat> formatOfResponse(const QString &contentType, const QString &url)
{
    const QString type = contentType.toLower();
    const QString path = url.toLower();
    if (type.contains(QLatin1String("png")) || path.endsWith(QLatin1String(".png")))
        return ImageFormat::Png;
    if (type.contains(QLatin1String("jpeg")) || type.contains(QLatin1String("jpg"))
        || path.endsWith(QLatin1String(".jpg")) || path.endsWith(QLatin1String(".jpeg")))
        return ImageFormat::Jpeg;
    return std::nullopt;
}

std::optional<LoadedImage> decodeDataUrl(const QString &url)
{
    static const QLatin1String marker(";base64,");
    if (!url.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype markerAt = url.indexOf(marker);
    if (markerAt < 0)
        return std::nullopt;
    const std::optional<ImageFormat> format = formatOfMediaType(url.mid(5, markerAt - 5));
    if (!format)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        url.mid(markerAt + marker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return LoadedImage { *decoded, *format };
}

QCoro::Task<LoadedImagePtr> loadBadgeImage(QString url)
{
    if (url.isEmpty())
        co_return LoadedImagePtr();
    ImageCache &cache = imageCache();
    auto found = cache.loads.constFind(url);
    QFuture<LoadedImagePtr> future = found != cache.loads.constEnd() ? *found : startLoad(url);
    if (found == cache.loads.constEnd())
        cache.loads.insert(url, future);
    co_await future;
    if (future.isCanceled() || future.resultCount() == 0)
        co_return LoadedImagePtr();
    co_return future.result();
}

std::optional<JpegHeader> readJpegHeader(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    JpegHeader header;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const uchar marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image data before any frame header
        const int length = qFromBigEndian<quint16>(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        const uchar *segment = data + at + 4;
        if (marker == 0xEE && length >= 7 && memcmp(segment, "Adobe", 5) == 0)
            header.adobe = true;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || segment[0] != 8)
                return std::nullopt;
            header.height = qFromBigEndian<quint16>(segment + 1);
            header.width = qFromBigEndian<quint16>(segment + 3);
            header.components = segment[5];
            if (header.width == 0 || header.height == 0)
                return std::nullopt;
            if (header.components != 1 && header.components != 3 && header.components != 4)
                return std::nullopt;
            // An Adobe marker may also follow the frame header; look a little further for it.
            for (qsizetype scan = at + 2 + length; !header.adobe && scan + 11 < size && scan < at + 65536; ++scan)
                if (data[scan] == 0xFF && data[scan + 1] == 0xEE && memcmp(data + scan + 4, "Adobe", 5) == 0)
                    header.adobe = true;
            return header;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

QImage decodeImage(const QByteArray &bytes, ImageFormat format)
{
    // Checked first so that libjpeg is never handed bytes that are not JPEG at all.
    if (format == ImageFormat::Jpeg && !readJpegHeader(bytes))
        throw Error(QStringLiteral("not a readable JPEG image"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == ImageFormat::Png ? "png" : "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw Error(QStringLiteral("not a readable %1 image: %2")
                        .arg(format == ImageFormat::Png ? QStringLiteral("PNG") : QStringLiteral("JPEG"),
                            reader.errorString()));
    // Checked here rather than trusting each decoder: four bytes per pixel against the reader's limit.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        throw Error(
            QStringLiteral("image of %1 x %2 pixels is too large to decode").arg(size.width()).arg(size.height()));
    QImage image;
    if (!reader.read(&image))
        throw Error(reader.errorString());
    return image;
}

QString urlForLog(const QString &url)
{
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return url.size() > 40 ? url.left(40) + QStringLiteral("…") : url;
    return QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

} // namespace lumbra::badge
