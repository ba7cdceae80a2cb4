#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>
#include <QFuture>

#include <chrono>
#include <memory>
#include <optional>

namespace lumbra::badge {

enum class ImageFormat { Png, Jpeg };

struct LoadedImage {
    QByteArray bytes;
    ImageFormat format = ImageFormat::Png;
};

using LoadedImagePtr = std::shared_ptr<const LoadedImage>;

// No badge or list needs a bigger picture; a server that sends more is cut off while it sends.
inline constexpr qint64 IMAGE_BODY_LIMIT = 32LL * 1024 * 1024;

// Pictures kept between renders: at most this many bytes, and at most IMAGE_CACHE_PICTURES of
// them, the least recently used giving way.
inline constexpr qint64 IMAGE_CACHE_BUDGET = 64LL * 1024 * 1024;
inline constexpr qint64 IMAGE_CACHE_PICTURES = 256;

// Every image URL seen in this run (data URLs included, keyed exactly as written) with its load:
// the picture, nothing for a failed load, or the load still in flight so that concurrent renders
// share it. A failed load stays for the run, so a failed image is not tried again until the program
// restarts. Pictures are kept up to a budget of bytes: a station that prints all day would
// otherwise hold every participant's picture, and one that gave way is simply fetched again.
// Used on the interface thread only.
class ImageCache {
public:
    // The load of the URL, if there is one.
    std::optional<QFuture<LoadedImagePtr>> find(const QString &url);
    // A load just started, then its outcome once it has one.
    void started(const QString &url, const QFuture<LoadedImagePtr> &load);
    void finished(const QString &url, const LoadedImagePtr &image);

    qint64 keptBytes() const;
    void setBudget(qint64 bytes) { m_pictures.setMaxCost(bytes); }

private:
    QHash<QString, QFuture<LoadedImagePtr>> m_loads; // in flight or failed
    QCache<QString, LoadedImagePtr> m_pictures { IMAGE_CACHE_BUDGET };
};

ImageCache &imageCache();

// How long a download may take before the image is left off; the reply is abandoned, not retried.
void setImageLoadTimeout(std::chrono::milliseconds timeout);

// The bytes and format of the image at the URL, or null: data URLs are decoded, anything else is
// fetched with a plain GET that carries no platform headers. Only a network failure is logged.
QCoro::Task<LoadedImagePtr> loadBadgeImage(QString url);

// The format named by a data URL or by a response's content type and URL; none for anything else.
std::optional<ImageFormat> formatOfMediaType(const QString &mediaType);
std::optional<ImageFormat> formatOfResponse(const QString &contentType, const QString &url);
std::optional<LoadedImage> decodeDataUrl(const QString &url);

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0; // 1 gray, 3 RGB or YCbCr, 4 CMYK
    bool adobe = false; // an Adobe marker: CMYK samples are stored inverted
};
// The frame header of an 8-bit JPEG; none when the bytes are not one.
std::optional<JpegHeader> readJpegHeader(const QByteArray &bytes);

// Decodes at the image's own size. An image whose pixels would not fit the decoder's allocation
// limit is decoded scaled down to fit inside fitInside when one is given (JPEG only: PNG cannot be
// decoded smaller) and refused otherwise, before any pixels are allocated. Throws Error.
QImage decodeImage(const QByteArray &bytes, ImageFormat format, QSize fitInside = QSize());

// Whether decoding the image at its own size would pass the decoder's allocation limit.
bool exceedsDecodeLimit(const QByteArray &bytes, ImageFormat format);

// Decodes the whole JPEG (at an eighth of its size, to be quick) and throws Error when the data is
// truncated or corrupt: such a file passed through into a PDF makes the page unreadable.
void verifyJpeg(const QByteArray &bytes);

// A URL as it may appear on the console: no query or user info, data URLs cut short.
QString urlForLog(const QString &url);

} // namespace lumbra::badge
