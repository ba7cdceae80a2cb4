/*
 * Turns an image pure black and white on a 32-bit copy; the byte version decodes, calls the image
 * version and encodes the result as PNG whatever the input format was.
 */
#include "badge/blackandwhite.h"

#include "native/error.h"

#include <QBuffer>

namespace lumbra::badge {

QImage toBlackAndWhite(const QImage &source)
{
    const bool alpha = source.hasAlphaChannel();
    // Both formats store QRgb pixels, which the scan line cast needs, with colours not multiplied
    // by alpha.
    QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int sum = qRed(pixel) + qGreen(pixel) + qBlue(pixel);
            // Comparing sums avoids rounding the mean: 384 stays black, 385 turns white.
            const int value = sum > 3 * 128 ? 255 : 0;
            line[x] = qRgba(value, value, value, qAlpha(pixel));
        }
    }
    return image;
}

QByteArray toBlackAndWhite(const QByteArray &bytes, ImageFormat format)
{
    const QImage image = toBlackAndWhite(decodeImage(bytes, format));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error(QStringLiteral("Failed to encode black-and-white image as PNG"));
    return png;
}

} // namespace lumbra::badge
