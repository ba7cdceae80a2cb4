/*
 * Turns an image URL into bytes of a known format and, separately, turns such bytes into pixels.
 * loadBadgeImage asks the cache first, and on a miss startLoad decodes a data URL at once or sends
 * a download to race a timer. The outcome is then filed in the cache, where a failure is kept as a
 * null picture. The second half works on bytes alone: header readers feed the size check, and
 * decodeImage runs the JPEG checks before Qt's reader. The cache and the timeout are shared
 * without a lock, so loading belongs to one thread.
 */
#include "badge/badgeimages.h"

#include "native/detach.h"
#include "native/error.h"
#include "native/httpclient.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QImageReader>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace lumbra::badge {

namespace {

std::chrono::milliseconds loadTimeout = std::chrono::seconds(10);

// One download in flight. The timer and the reply race to settle it; whichever comes second finds
// it settled and does nothing.
struct PendingLoad {
    QPromise<LoadedImagePtr> promise;
    bool settled = false;

    // A failure settles with a null pointer as an ordinary result, so waiters see a finished
    // future and not a cancelled one. The flag is set before the promise is touched, because
    // finish() may run code that waits on the future.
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

// Nobody awaits this task, so each outcome, thrown errors included, must end in settle() or the
// renders waiting for the URL would hang until the timer fires. The warnings are skipped once
// settled: after a timeout the failure has already been logged.
QCoro::Task<> download(QString url, std::shared_ptr<PendingLoad> pending)
{
    try {
        HttpRequest request;
        request.url = url;
        request.maxBodyBytes = IMAGE_BODY_LIMIT;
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
        // Kept for the rest of the run: without the spare room the network buffer was allocated with,
        // which is several times a small picture.
        QByteArray bytes = response.body;
        bytes.squeeze();
        pending->settle(std::make_shared<const LoadedImage>(LoadedImage { std::move(bytes), *format }));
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
    // A data URL needs neither timer nor network; its future is ready on return, holding null when
    // the URL cannot be decoded.
    if (url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const std::optional<LoadedImage> image = decodeDataUrl(url);
        return QtFuture::makeReadyFuture(image ? std::make_shared<const LoadedImage>(*image) : LoadedImagePtr());
    }
    auto pending = std::make_shared<PendingLoad>();
    pending->promise.start();
    QFuture<LoadedImagePtr> future = pending->promise.future();
    // The timer is not stopped when the reply wins, so it fires regardless and keeps the
    // PendingLoad alive until then; the settled test keeps it from logging a false timeout. When
    // the timer wins, the download still runs on and its late result is dropped.
    QTimer::singleShot(loadTimeout, [url, pending] {
        if (pending->settled)
            return;
        warnLoadFailed(url, QStringLiteral("no answer within %1 ms").arg(loadTimeout.count()));
        pending->settle(nullptr);
    });
    // Runs on by itself; the promise carries its result to every render that waits for this URL.
    detach(download(url, pending));
    return future;
}

} // namespace

std::optional<QFuture<LoadedImagePtr>> ImageCache::find(const QString &url)
{
    // Looking a picture up also marks it as recently used. The shared pointer is copied into the
    // future, so a picture that later gives way stays alive for whoever holds it.
    if (const LoadedImagePtr *picture = m_pictures.object(url))
        return QtFuture::makeReadyFuture(*picture);
    if (const auto load = m_loads.constFind(url); load != m_loads.constEnd())
        return *load;
    return std::nullopt;
}

void ImageCache::started(const QString &url, const QFuture<LoadedImagePtr> &load)
{
    m_loads.insert(url, load);
}

void ImageCache::finished(const QString &url, const LoadedImagePtr &image)
{
    // The finished future with its null result is left in m_loads, which is how later calls for
    // this URL get the failure without a new load.
    if (!image)
        return;
    // A URL moves from one container to the other here. With the default budget of 64 MiB and 256
    // pictures the least cost is 256 KiB, so a 20 KB picture is charged as 256 KiB. QCache drops
    // at once a picture that costs more than the whole budget, and the next call then loads it
    // again.
    m_loads.remove(url);
    // A small picture counts as a share of the budget, so the count is bounded too: the last few
    // hundred participants' pictures are the ones a reprint or preview may still want.
    m_pictures.insert(
        url, new LoadedImagePtr(image), std::max(image->bytes.size(), m_pictures.maxCost() / IMAGE_CACHE_PICTURES));
}

// Sums the real sizes, not the costs charged against the budget, so the result can be far below
// the budget while pictures are already giving way. Reading each one through object() also counts
// as a use of it.
qint64 ImageCache::keptBytes() const
{
    qint64 bytes = 0;
    for (const QString &url : m_pictures.keys())
        bytes += (*m_pictures.object(url))->bytes.size();
    return bytes;
}

ImageCache &imageCache()
{
    static ImageCache cache;
    return cache;
}

void setImageLoadTimeout(std::chrono::milliseconds timeout)
{
    // Read when a load starts its timer, so downloads already running keep the deadline they began
    // with.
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

// Either clue is enough: "application/octet-stream" from a URL ending in ".JPG" is a JPEG. The
// ending is that of the whole URL, so with "logo.png?v=2" only the content type can tell.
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
    // In "data:image/png;base64,iVBO" the marker is at 14, so the media type is the 9 characters
    // from 5, "image/png", and the payload starts at 14 + 8 = 22.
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
    const std::optional<QFuture<LoadedImagePtr>> found = imageCache().find(url);
    QFuture<LoadedImagePtr> future = found ? *found : startLoad(url);
    // Registered before the first suspension, so a second render asking for the same URL meanwhile
    // finds this load and does not start its own.
    if (!found)
        imageCache().started(url, future);
    co_await future;
    // A promise destroyed before it finished leaves its future cancelled and without a result, and
    // result() may be called only when there is one.
    const LoadedImagePtr image = future.isCanceled() || future.resultCount() == 0 ? LoadedImagePtr() : future.result();
    // The render that started the load files its outcome; the others only share it.
    if (!found)
        imageCache().finished(url, image);
    co_return image;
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
        // Any number of 0xFF fill bytes may stand before a marker, so step one byte and look
        // again.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to read or skip.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image data before any frame header
        // The length counts its own two bytes but not the two of the marker: a segment at 2 with
        // length 16 is followed by the next at 2 + 2 + 16 = 20.
        const int length = qFromBigEndian<quint16>(data + at + 2);
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        const uchar *segment = data + at + 4;
        if (marker == 0xEE && length >= 7 && memcmp(segment, "Adobe", 5) == 0)
            header.adobe = true;
        // C4, C8 and CC lie within the range of the frame markers but do not start a frame. A
        // frame header needs a length of at least 8: two for the length, one for the sample
        // precision, two each for height and width, in that order, and one for the component
        // count.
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

namespace {

qint64 decodeLimitBytes()
{
    return qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

bool exceedsLimit(QSize size)
{
    const qint64 limit = decodeLimitBytes();
    // A limit of 0 means none in Qt. With a limit of 128 MB, 134217728 bytes, 5000 x 5000 pixels
    // need 100000000 and fit, while 6000 x 6000 need 144000000 and do not.
    return limit > 0 && qint64(size.width()) * size.height() * 4 > limit;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, which
// jpegFailed casts to the whole struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that its error handler not return, so this jumps back to the setjmp in
// verifyJpeg, which must still be running.
[[noreturn]] void jpegFailed(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

// libjpeg only warns about a truncated or damaged stream and goes on with gray; here that is a failure.
void jpegMessage(j_common_ptr info, int level)
{
    // Warnings come with level -1, trace messages with 0 or more; the latter are dropped.
    if (level < 0)
        jpegFailed(info);
}

} // namespace

void verifyJpeg(const QByteArray &bytes)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFailed;
    errors.manager.emit_message = jpegMessage;
    errors.message[0] = 0;
    // Returns 0 when first called and 1 after jpegFailed. The exception is thrown from here
    // because it could not be relied on to unwind through libjpeg's C frames.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        throw Error(QStringLiteral("corrupt JPEG data: ") + QString::fromLocal8Bit(errors.message));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The pixels are thrown away, so scale and quality are set for speed; the compressed data is
    // still read in full. A 4000 x 3000 image comes out as 500 x 375.
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // From libjpeg's own pool, which the destroy below frees on every path.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    // Reads on to the end marker, so a file cut off after its last row still fails.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

bool exceedsDecodeLimit(const QByteArray &bytes, ImageFormat format)
{
    if (format == ImageFormat::Jpeg) {
        const std::optional<JpegHeader> header = readJpegHeader(bytes);
        return header && exceedsLimit(QSize(header->width, header->height));
    }
    // Checked on every render, so read straight from the header chunk, which a PNG has first.
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // Eight bytes of signature, four of chunk length, four of chunk type, then width at 16 and
    // height at 20 make the 24 needed. Other bytes answer false, which says nothing about whether
    // they can be decoded.
    if (bytes.size() < 24 || memcmp(data, "\x89PNG\r\n\x1a\n", 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    return exceedsLimit(QSize(int(std::min<quint32>(qFromBigEndian<quint32>(data + 16), INT_MAX)),
        int(std::min<quint32>(qFromBigEndian<quint32>(data + 20), INT_MAX))));
}

QImage decodeImage(const QByteArray &bytes, ImageFormat format, QSize fitInside)
{
    // Checked first so that Qt's decoder is never handed bytes that are not a whole JPEG.
    if (format == ImageFormat::Jpeg) {
        if (!readJpegHeader(bytes))
            throw Error(QStringLiteral("not a readable JPEG image"));
        verifyJpeg(bytes);
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == ImageFormat::Png ? "png" : "jpeg");
    // Taken from the header, before any pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw Error(QStringLiteral("not a readable %1 image: %2")
                        .arg(format == ImageFormat::Png ? QStringLiteral("PNG") : QStringLiteral("JPEG"),
                            reader.errorString()));
    // Checked here rather than trusting each decoder: four bytes per pixel against the reader's limit.
    if (exceedsLimit(size)) {
        // A 12000 x 9000 JPEG with a box of 600 x 600 is decoded at 600 x 450. Without a box the
        // size stays as it was and is refused below, as is a very long, thin image whose short
        // side scales to 0. An image within the limit ignores the box.
        const QSize scaled = fitInside.isValid() ? size.scaled(fitInside, Qt::KeepAspectRatio) : size;
        if (format != ImageFormat::Jpeg || exceedsLimit(scaled) || scaled.isEmpty())
            throw Error(
                QStringLiteral("image of %1 x %2 pixels is too large to decode").arg(size.width()).arg(size.height()));
        reader.setScaledSize(scaled);
    }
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
