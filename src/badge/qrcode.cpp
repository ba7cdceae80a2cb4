#include "badge/qrcode.h"

#include "native/error.h"

#include <QBuffer>
#include <QImage>

#include <qrcodegen.hpp>

#include <stdexcept>

namespace lumbra::badge {

QByteArray qrCodePng(const QString &link)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = link.toUtf8();
    std::optional<QrCode> code;
    try {
        // encodeText would raise the level when it costs no extra version; the level stays M here.
        code.emplace(
            QrCode::encodeSegments(QrSegment::makeSegments(utf8.constData()), QrCode::Ecc::MEDIUM, 1, 40, -1, false));
    } catch (const std::exception &error) {
        throw Error(QStringLiteral("Failed to encode QR code: ") + QString::fromUtf8(error.what()));
    }

    const int modules = code->getSize();
    QImage image(QR_IMAGE_WIDTH, QR_IMAGE_WIDTH, QImage::Format_Grayscale8);
    // Nearest module for every pixel: 512 is rarely a multiple of the module count.
    std::vector<int> moduleAt(QR_IMAGE_WIDTH);
    for (int pixel = 0; pixel < QR_IMAGE_WIDTH; ++pixel)
        moduleAt[pixel] = pixel * modules / QR_IMAGE_WIDTH;
    for (int y = 0; y < QR_IMAGE_WIDTH; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < QR_IMAGE_WIDTH; ++x)
            line[x] = code->getModule(moduleAt[x], moduleAt[y]) ? 0 : 255;
    }

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error(QStringLiteral("Failed to encode QR code as PNG"));
    return png;
}

} // namespace lumbra::badge
