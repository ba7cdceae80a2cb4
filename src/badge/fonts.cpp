/*
 * Loads the badge faces into process-wide slots and hands out references to them. loadedFont picks
 * the slot of a face and, when it is still empty, has loadFontFile read the bytes, build the
 * metrics and reject a font whose metrics are not valid. deflatedFontFile goes past that cache and
 * points straight at a separate, already deflated resource beside the font.
 */
#include "badge/fonts.h"

#include "native/error.h"

#include <QFile>
#include <QResource>

#include <atomic>
#include <memory>
#include <mutex>

namespace lumbra::badge {

namespace {

struct FontSlot {
    std::mutex mutex;
    std::atomic<const LoadedFont *> font { nullptr };
    std::unique_ptr<const LoadedFont> owner;
};

Error fontError(const QString &path, const QString &status)
{
    return Error(QStringLiteral("Failed to load font ") + path + QStringLiteral(": ") + status);
}

} // namespace

LoadedFont loadFontFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fontError(path, file.errorString());
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got even when reading breaks off, so the error state has to be
    // asked for separately.
    if (file.error() != QFileDevice::NoError)
        throw fontError(path, file.errorString());
    FontMetrics metrics(bytes);
    if (!metrics.isValid())
        throw fontError(path, QStringLiteral("Not a usable TrueType font"));
    return { path, std::move(bytes), std::move(metrics) };
}

QByteArray deflatedFontFile(FontFace face)
{
    const QString path = (face == FontFace::Bold ? BOLD_FONT_PATH : REGULAR_FONT_PATH) + QStringLiteral(".zlib");
    const QResource resource(path);
    // A resource that Qt itself compressed would expose the packed bytes through data(), not the
    // zlib stream, so it counts as missing.
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        throw fontError(path, QStringLiteral("No such resource"));
    // Compiled in, so the bytes stay where they are for the life of the process.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()));
}

const LoadedFont &loadedFont(FontFace face)
{
    // One slot per face so that Regular and Bold can load in parallel on first use.
    static FontSlot fontSlots[2];
    FontSlot &slot = fontSlots[face == FontFace::Bold ? 1 : 0];
    if (const LoadedFont *font = slot.font.load(std::memory_order_acquire))
        return *font;
    std::lock_guard lock(slot.mutex);
    // Another thread may have filled the slot while this one waited for the mutex. If the load
    // throws, owner stays null and the lock is released, which is what lets the next call try
    // again.
    if (!slot.owner) {
        slot.owner = std::make_unique<const LoadedFont>(
            loadFontFile(face == FontFace::Bold ? BOLD_FONT_PATH : REGULAR_FONT_PATH));
        slot.font.store(slot.owner.get(), std::memory_order_release);
    }
    return *slot.owner;
}

} // namespace lumbra::badge
