#include "badge/badgeimages.h"
#include "native/error.h"

#include <QGuiApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

// An image given as a data URL in a record or a render request: decoded to bytes, then read as the
// renderer reads images (the JPEG frame header, the pixels).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_dataurl";
    static char *argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);

    const QString url = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<lumbra::badge::LoadedImage> image = lumbra::badge::decodeDataUrl(url);
    if (!image)
        return 0;
    lumbra::badge::readJpegHeader(image->bytes);
    try {
        lumbra::badge::decodeImage(image->bytes, image->format);
    } catch (const lumbra::Error &) {
    }
    lumbra::badge::urlForLog(url);
    return 0;
}
