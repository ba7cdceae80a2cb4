#pragma once

#include <QByteArray>
#include <QImage>

namespace lumbra::test {

// The image as a file of the given format ("PNG", "JPEG"), with QImage::save's quality.
QByteArray encoded(const QImage &image, const char *format, int quality = -1);

// A baseline JPEG of one gray level at any size, written a row at a time so that a photo larger
// than the decoder would take costs little memory to make.
QByteArray flatJpeg(int width, int height, int gray);

} // namespace lumbra::test
