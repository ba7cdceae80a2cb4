#include "badge/renderer.h"

#include "badge/badgedocument.h"
#include "badge/badgeimages.h"
#include "badge/blackandwhite.h"
#include "badge/drawcontext.h"
#include "badge/fonts.h"
#include "badge/layoutkit.h"
#include "badge/pdfsurface.h"
#include "badge/qrcode.h"
#include "badge/templates.h"
#include "native/base64.h"
#include "native/error.h"
#include "records/platformorigin.h"
#include "records/records.h"

#include <QCoro/QCoroFuture>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace lumbra::badge {

namespace {

// An image made ready for the PDF once per source and colour mode; every render reuses it.
struct PreparedImage {
    std::shared_ptr<const PdfImageData> data;
    QString error; // set when the image could not be converted or decoded
};

struct ImageKey {
    // Not held: a picture the image cache let go of goes from here too. The weak reference keeps
    // its control block, so no other image can take its place in the order.
    std::weak_ptr<const LoadedImage> source;
    bool blackAndWhite;
    QSize fitInside; // only for images too large to decode whole
    bool operator<(const ImageKey &other) const
    {
        if (source.owner_before(other.source))
            return true;
        if (other.source.owner_before(source))
            return false;
        return std::tuple(blackAndWhite, fitInside.width(), fitInside.height())
            < std::tuple(other.blackAndWhite, other.fitInside.width(), other.fitInside.height());
    }
};

// Drops, now and then, what was kept for pictures nobody holds any more.
template<typename Container> void forgetLetGo(Container &entries, int &sinceLast)
{
    constexpr int EVERY = 64;
    if (++sinceLast < EVERY)
        return;
    sinceLast = 0;
    std::erase_if(entries, [](const auto &entry) {
        if constexpr (requires { entry.first; })
            return entry.first.source.expired();
        else
            return entry.source.expired();
    });
}

std::mutex preparedMutex;
std::map<ImageKey, std::shared_future<PreparedImage>> preparedImages;
int preparedSincePrune = 0;

bool isPrepared(const LoadedImagePtr &source, bool blackAndWhite, QSize fitInside)
{
    std::lock_guard lock(preparedMutex);
    const auto it = preparedImages.find(ImageKey { source, blackAndWhite, fitInside });
    return it != preparedImages.end() && it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

PreparedImage prepareUncached(const LoadedImagePtr &source, bool blackAndWhite, QSize fitInside)
{
    PreparedImage result;
    try {
        // A colour JPEG goes in as it came; everything else is decoded, a very large photo
        // scaled down on the way.
        const bool decoded = blackAndWhite || (source->format == ImageFormat::Png && fitInside.isValid());
        QImage image;
        if (decoded)
            image = decodeImage(source->bytes, source->format, fitInside);
        result.data = std::make_shared<const PdfImageData>(!decoded
                ? preparePdfImage(source->bytes, source->format)
                : preparePdfImage(blackAndWhite ? toBlackAndWhite(image) : image));
    } catch (const Error &error) {
        result.error = error.message();
    } catch (const std::exception &error) {
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}

PreparedImage prepareImage(const LoadedImagePtr &source, bool blackAndWhite, QSize fitInside)
{
    std::promise<PreparedImage> promise;
    std::shared_future<PreparedImage> future;
    bool mine = false;
    {
        std::lock_guard lock(preparedMutex);
        auto [it, inserted] = preparedImages.try_emplace(ImageKey { source, blackAndWhite, fitInside });
        if (inserted) {
            forgetLetGo(preparedImages, preparedSincePrune);
            it->second = promise.get_future().share();
            mine = true;
        }
        future = it->second;
    }
    if (mine)
        promise.set_value(prepareUncached(source, blackAndWhite, fitInside));
    return future.get();
}

// For a page of a document: an image is kept only from its second page on, so that thousands of
// pictures that each appear once do not stay in memory for the rest of the run.
std::mutex sightedMutex;
std::set<ImageKey> sightedOnce;
int sightedSincePrune = 0;

PreparedImage preparePageImage(const LoadedImagePtr &source, bool blackAndWhite, QSize fitInside)
{
    const ImageKey key { source, blackAndWhite, fitInside };
    bool keep = false;
    {
        std::lock_guard lock(preparedMutex);
        keep = preparedImages.count(key) != 0;
    }
    if (!keep) {
        std::lock_guard lock(sightedMutex);
        keep = !sightedOnce.insert(key).second;
        if (!keep)
            forgetLetGo(sightedOnce, sightedSincePrune);
    }
    return keep ? prepareImage(source, blackAndWhite, fitInside) : prepareUncached(source, blackAndWhite, fitInside);
}

// The QR image per link, encoded once: it is pure black and white already, so black-and-white mode
// leaves it as it is. Unlike other images a failure fails the render, so it is not remembered.
std::shared_ptr<const PdfImageData> qrImageData(const QString &link)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const PdfImageData>> cache;
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(link); it != cache.end())
            return it->second;
    }
    auto data = std::make_shared<const PdfImageData>(
        prepareBilevelPdfImage(QR_IMAGE_WIDTH, QR_IMAGE_WIDTH, qrCodeBits(link)));
    std::lock_guard lock(mutex);
    // One entry per participant seen; a long day of printing should not keep them all.
    if (cache.size() >= 1024)
        cache.clear();
    return cache.try_emplace(link, std::move(data)).first->second;
}

QString eventDateText(const BadgeRenderRequest &request)
{
    if (!request.config.showEventDate)
        return {};
    const QString start = records::eventStart(request.event);
    return start.isEmpty() ? QString() : formatEventDate(start, request.dateFormat);
}

// The largest box the layouts may draw the image at on this label, as pixels at 600 dpi: the event
// logo up to 10 mm high, the picture 20 mm square, the company logo 5 mm high, none wider than the
// label. Only used for images too large to decode at their own size.
QSize decodeBox(const BadgeRenderRequest &request, const QString &url, double widthMm)
{
    double boxWidth = 0, boxHeight = 0;
    const auto grow = [&](double w, double h) {
        boxWidth = std::max(boxWidth, w);
        boxHeight = std::max(boxHeight, h);
    };
    if (request.logo && *request.logo == url)
        grow(widthMm, 10);
    if (records::profilePicture(request.participant) == url)
        grow(20, 20);
    if (records::companyLogo(request.participant) == url)
        grow(widthMm, 5);
    const auto pixels = [](double mm) { return std::max(1, int(std::ceil(mm / 25.4 * 600))); };
    return QSize(pixels(boxWidth), pixels(boxHeight));
}

// Where the QR code is drawn before it is embedded: it is embedded only when the fitted layout keeps it.
constexpr int PENDING_QR_HANDLE = std::numeric_limits<int>::max();

BadgeDrawContext drawContext(DrawingSurface &surface, const BadgeRenderRequest &request, double widthMm,
    double heightMm, QHash<QString, EmbeddedImage> images, std::optional<EmbeddedImage> qrImage)
{
    return BadgeDrawContext {
        .surface = surface,
        .pageWidth = mmToPt(widthMm),
        .pageHeight = mmToPt(heightMm),
        .mainColor = request.blackAndWhite ? BLACK : parseMainColor(request.mainColor),
        .config = request.config,
        .input = BadgeDrawInput { request.participant, request.personalization, request.logo },
        .images = std::move(images),
        .qrImage = qrImage,
        .eventDate = eventDateText(request),
        .eventName = records::eventDisplayName(request.event),
        .blackAndWhite = request.blackAndWhite,
        .language = request.language.isEmpty() ? QStringLiteral("en") : request.language,
    };
}

struct RenderInputs {
    BadgeRenderRequest request;
    QList<QPair<QString, LoadedImagePtr>> images;
    QString link;
};

struct RenderOutcome {
    QByteArray pdf;
    std::optional<QString> error;
};

QByteArray buildBadgePdf(const RenderInputs &inputs)
{
    const BadgeRenderRequest &request = inputs.request;
    const double widthMm = request.widthMm;
    const double heightMm = effectiveHeightMm(request);

    // Images seen for the first time are decoded on other worker threads while the fonts load and
    // the QR code is made here.
    std::vector<QFuture<void>> preparing;
    QHash<QString, QSize> fitInside;
    for (const auto &[url, source] : inputs.images) {
        if (!source)
            continue;
        const QSize box
            = exceedsDecodeLimit(source->bytes, source->format) ? decodeBox(request, url, widthMm) : QSize();
        fitInside.insert(url, box);
        if (!isPrepared(source, request.blackAndWhite, box))
            preparing.push_back(QtConcurrent::run([](LoadedImagePtr image, bool blackAndWhite,
                                                      QSize within) { prepareImage(image, blackAndWhite, within); },
                source, request.blackAndWhite, box));
    }
    const auto waitForImages = [&preparing] {
        for (QFuture<void> &future : preparing)
            future.waitForFinished();
    };

    // On first use the two fonts load and deflate side by side.
    if (!pdfFontProgramsReady()) {
        QFuture<void> boldFont = QtConcurrent::run([] {
            try {
                pdfFontProgram(FontFace::Bold);
            } catch (...) {
                // Reported by the surface below, which asks again.
            }
        });
        try {
            pdfFontProgram(FontFace::Regular);
        } catch (...) {
            boldFont.waitForFinished();
            waitForImages();
            throw;
        }
        boldFont.waitForFinished();
    }

    std::shared_ptr<const PdfImageData> qrData;
    std::optional<PdfSurface> surface;
    const bool personalized = request.personalization && !request.personalization->isEmpty();
    try {
        // Only a QR code that will be drawn is encoded; one that cannot be is left off the badge.
        if (request.config.showQrCode && !inputs.link.isEmpty() && !personalized) {
            try {
                qrData = qrImageData(inputs.link);
            } catch (const Error &error) {
                qWarning().noquote() << "QR code left out:" << error.message();
            }
        }
        surface.emplace(mmToPt(widthMm), mmToPt(heightMm));
    } catch (...) {
        waitForImages();
        throw;
    }
    waitForImages();

    QHash<QString, EmbeddedImage> images;
    for (const auto &[url, source] : inputs.images) {
        if (!source)
            continue;
        const PreparedImage prepared = prepareImage(source, request.blackAndWhite, fitInside.value(url));
        if (!prepared.data) {
            qWarning().noquote() << "Failed to embed image" << urlForLog(url) << prepared.error;
            continue;
        }
        try {
            images.insert(url, surface->embedImage(*prepared.data));
        } catch (const Error &error) {
            qWarning().noquote() << "Failed to embed image" << urlForLog(url) << error.message();
        }
    }

    std::optional<EmbeddedImage> qrImage;
    if (qrData)
        qrImage = EmbeddedImage { PENDING_QR_HANDLE, qrData->width, qrData->height };

    BadgeDrawContext context = drawContext(*surface, request, widthMm, heightMm, std::move(images), qrImage);
    BadgePlan plan = planBadge(context, request.templateId, widthMm, heightMm);
    std::optional<EmbeddedImage> embeddedQr;
    for (PlannedCall &call : plan.calls) {
        if (call.kind != PlannedCall::Image || call.image.handle != PENDING_QR_HANDLE)
            continue;
        if (!embeddedQr)
            embeddedQr = surface->embedImage(*qrData);
        call.image = *embeddedQr;
    }
    drawPlan(plan, *surface);

    if (request.rotate)
        surface->setRotation(90);
    return surface->finish();
}

RenderOutcome runRender(const RenderInputs &inputs)
{
    RenderOutcome outcome;
    try {
        outcome.pdf = buildBadgePdf(inputs);
    } catch (const Error &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QStringLiteral("Failed to render badge: ") + QString::fromUtf8(error.what());
    }
    return outcome;
}

} // namespace

BadgePage layoutBadgePage(const BadgeRenderRequest &request, const QList<QPair<QString, LoadedImagePtr>> &sources)
{
    const double widthMm = request.widthMm;
    const double heightMm = effectiveHeightMm(request);
    BadgePage page;
    page.widthPt = mmToPt(widthMm);
    page.heightPt = mmToPt(heightMm);
    page.rotation = request.rotate ? 90 : 0;
    PdfSurface surface(page.widthPt, page.heightPt, PdfSurface::PageOnly {});

    // Every image gets a stand-in handle for the layout; only those it draws go on the page.
    constexpr int pendingBase = std::numeric_limits<int>::max() / 2;
    std::vector<std::shared_ptr<const PdfImageData>> prepared;
    std::vector<BadgePage::ImageIdentity> identities;
    QHash<QString, EmbeddedImage> images;
    for (const auto &[url, source] : sources) {
        if (!source)
            continue;
        const QSize box
            = exceedsDecodeLimit(source->bytes, source->format) ? decodeBox(request, url, widthMm) : QSize();
        PreparedImage image = preparePageImage(source, request.blackAndWhite, box);
        if (!image.data) {
            qWarning().noquote() << "Failed to embed image" << urlForLog(url) << image.error;
            continue;
        }
        images.insert(url, EmbeddedImage { pendingBase + int(prepared.size()), image.data->width, image.data->height });
        prepared.push_back(std::move(image.data));
        identities.emplace_back(source.get(), request.blackAndWhite, box.width(), box.height());
    }
    const QString link = profileLink(request);
    const bool personalized = request.personalization && !request.personalization->isEmpty();
    std::shared_ptr<const PdfImageData> qrData;
    if (request.config.showQrCode && !link.isEmpty() && !personalized) {
        try {
            // Not kept in the QR cache: every page of a document is somebody else.
            qrData = std::make_shared<const PdfImageData>(
                prepareBilevelPdfImage(QR_IMAGE_WIDTH, QR_IMAGE_WIDTH, qrCodeBits(link)));
        } catch (const Error &error) {
            qWarning().noquote() << "QR code left out:" << error.message();
        }
    }
    std::optional<EmbeddedImage> qrImage;
    if (qrData)
        qrImage = EmbeddedImage { PENDING_QR_HANDLE, qrData->width, qrData->height };

    BadgePlan plan = planBadge(drawContext(surface, request, widthMm, heightMm, std::move(images), qrImage),
        request.templateId, widthMm, heightMm);
    QHash<int, EmbeddedImage> onPage;
    for (PlannedCall &call : plan.calls) {
        if (call.kind != PlannedCall::Image || call.image.handle < pendingBase)
            continue;
        const int pending = call.image.handle;
        auto it = onPage.find(pending);
        if (it == onPage.end()) {
            if (pending == PENDING_QR_HANDLE) {
                page.images.push_back(BadgePage::Image { qrData, std::nullopt });
            } else {
                const size_t index = size_t(pending - pendingBase);
                page.images.push_back(BadgePage::Image { prepared[index], identities[index] });
            }
            it = onPage.insert(pending, surface.pageImage(*page.images.back().data));
        }
        call.image = *it;
    }
    drawPlan(plan, surface);

    page.content = deflateBytes(QByteArray::fromRawData(surface.content().data(), qsizetype(surface.content().size())));
    page.glyphs[0] = surface.usedGlyphs(FontFace::Regular);
    page.glyphs[1] = surface.usedGlyphs(FontFace::Bold);
    page.fallbackFonts = surface.shapedText().fonts();
    page.markedText = surface.shapedText().drewText();
    return page;
}

Rgb parseMainColor(const QString &text)
{
    static const Rgb defaultBlue { 59 / 255.0, 130 / 255.0, 246 / 255.0 };
    QString value = text.trimmed();
    if (value.startsWith(QLatin1Char('#')))
        value.remove(0, 1);
    if (value.size() == 3)
        value = QString(value[0]).repeated(2) + QString(value[1]).repeated(2) + QString(value[2]).repeated(2);
    if (value.size() != 6)
        return defaultBlue;
    bool ok = false;
    const uint rgb = value.toUInt(&ok, 16);
    // toUInt would also take a sign or spaces; six hexadecimal digits only.
    for (QChar c : value)
        ok = ok && isxdigit(c.toLatin1()) && c.unicode() < 128;
    if (!ok)
        return defaultBlue;
    return { ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0 };
}

QString profileLink(const BadgeRenderRequest &request)
{
    if (!request.platformUrl)
        return {};
    const std::optional<QString> origin = records::platformOriginOrNone(*request.platformUrl);
    if (!origin)
        return {};
    const QJsonValue idValue = request.participant.value(QLatin1String("id"));
    if (idValue.isDouble() && idValue.toDouble() == 0)
        return {};
    const QString id = records::idText(idValue);
    if (id.isEmpty())
        return {};

    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    static const QRegularExpression notSlug(QStringLiteral("[^a-z0-9-]"));
    static const QRegularExpression dashes(QStringLiteral("-+"));
    QString slug = (records::firstName(request.participant) + QLatin1Char(' ') + records::lastName(request.participant))
                       .toLower()
                       .trimmed();
    slug.replace(whiteSpace, QStringLiteral("-"));
    slug.remove(notSlug);
    slug.replace(dashes, QStringLiteral("-"));

    QUrl url(*origin);
    url.setPath(QStringLiteral("/users/") + slug + QLatin1Char('/') + id, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded);
}

QStringList badgeImageUrls(const BadgeRenderRequest &request)
{
    QStringList urls;
    const auto add = [&urls](const QString &url) {
        if (!url.isEmpty() && !urls.contains(url))
            urls.append(url);
    };
    add(request.logo.value_or(QString()));
    add(records::profilePicture(request.participant));
    add(records::companyLogo(request.participant));
    return urls;
}

double effectiveHeightMm(const BadgeRenderRequest &request)
{
    if (request.heightMm)
        return *request.heightMm;
    return std::floor(request.widthMm * AUTO_LENGTH_FACTOR + 0.5);
}

QCoro::Task<QByteArray> renderBadgePdf(BadgeRenderRequest request)
{
    RenderInputs inputs;
    inputs.link = profileLink(request);
    const QStringList urls = badgeImageUrls(request);
    // All loads start before the first is awaited, so they run side by side.
    std::vector<QCoro::Task<LoadedImagePtr>> loads;
    loads.reserve(urls.size());
    for (const QString &url : urls)
        loads.push_back(loadBadgeImage(url));
    for (qsizetype i = 0; i < urls.size(); ++i) {
        LoadedImagePtr image = co_await std::move(loads[size_t(i)]);
        inputs.images.append({ urls[i], std::move(image) });
    }
    inputs.request = std::move(request);

    const RenderOutcome outcome = co_await QtConcurrent::run(runRender, std::move(inputs));
    if (outcome.error)
        throw Error(*outcome.error);
    co_return outcome.pdf;
}

QCoro::Task<PdfBlob> renderBadgeBlob(BadgeRenderRequest request)
{
    // Awaited into a named value first: g++ 12 mishandles a co_await inside a braced initialiser.
    QByteArray pdf = co_await renderBadgePdf(std::move(request));
    co_return PdfBlob { std::move(pdf), QStringLiteral("application/pdf") };
}

QCoro::Task<QString> renderBadgeBase64(BadgeRenderRequest request)
{
    const QByteArray pdf = co_await renderBadgePdf(std::move(request));
    // A badge is a third of a megabyte: encoded beside the interface thread, not on it.
    QFuture<QString> encoding = QtConcurrent::run([pdf] { return native::encodeBase64(pdf); });
    co_return co_await encoding;
}

// Plain functions, not coroutines: they only fill in the template before the render starts.
QCoro::Task<QByteArray> renderBadgePdf(BadgeRenderRequest request, QString templateId)
{
    request.templateId = std::move(templateId);
    return renderBadgePdf(std::move(request));
}

QCoro::Task<PdfBlob> renderBadgeBlob(BadgeRenderRequest request, QString templateId)
{
    request.templateId = std::move(templateId);
    return renderBadgeBlob(std::move(request));
}

QCoro::Task<QString> renderBadgeBase64(BadgeRenderRequest request, QString templateId)
{
    request.templateId = std::move(templateId);
    return renderBadgeBase64(std::move(request));
}

} // namespace lumbra::badge
