#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumbra::badge {

inline constexpr int QR_IMAGE_WIDTH = 512;

// The link as a QR code at error-correction level M exactly, without quiet zone: a PNG 512 pixels
// wide, dark modules black on white. Throws Error when the link cannot be encoded.
QByteArray qrCodePng(const QString &link);
// The same pixels as an image, for callers that would only decode the PNG again.
QImage qrCodeImage(const QString &link);
// The same pixels at one bit each, as a PDF image of DeviceGray takes them: QR_IMAGE_WIDTH rows of
// QR_IMAGE_WIDTH / 8 bytes, the leftmost pixel in the highest bit, 0 for dark and 1 for light.
QByteArray qrCodeBits(const QString &link);

} // namespace lumbra::badge
