#pragma once

#include <QByteArray>
#include <QString>

namespace lumbra::badge {

inline constexpr int QR_IMAGE_WIDTH = 512;

// The link as a QR code at error-correction level M exactly, without quiet zone: a PNG 512 pixels
// wide, dark modules black on white. Throws Error when the link cannot be encoded.
QByteArray qrCodePng(const QString &link);

} // namespace lumbra::badge
