#include "badge/qrcode.h"

#include "native/error.h"

#include <QBuffer>
#include <QImage>

#include <qrcodegen.hpp>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lumbra::badge {

QImage qrCodeImage(const QString &link)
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
    if (image.isNull())
        throw Error(QStringLiteral("Failed to allocate the QR code image"));
    // Nearest module for every pixel: 512 is rarely a multiple of the module count. Each module row
    // is drawn once and copied to the pixel rows it covers.
    std::vector<int> moduleAt(QR_IMAGE_WIDTH);
    for (int pixel = 0; pixel < QR_IMAGE_WIDTH; ++pixel)
        moduleAt[pixel] = pixel * modules / QR_IMAGE_WIDTH;
    std::vector<uchar> row(QR_IMAGE_WIDTH);
    int drawnModuleRow = -1;
    for (int y = 0; y < QR_IMAGE_WIDTH; ++y) {
        if (moduleAt[y] != drawnModuleRow) {
            drawnModuleRow = moduleAt[y];
            for (int x = 0; x < QR_IMAGE_WIDTH; ++x)
                row[x] = code->getModule(moduleAt[x], drawnModuleRow) ? 0 : 255;
        }
        memcpy(image.scanLine(y), row.data(), QR_IMAGE_WIDTH);
    }
    return image;
}

QByteArray qrCodePng(const QString &link)
{
    const QImage image = qrCodeImage(link);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw Error(QStringLiteral("Failed to encode QR code as PNG"));
    return png;
}

} // namespace lumbra::badge
