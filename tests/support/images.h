#pragma once

#include <QByteArray>
#include <QImage>

namespace lumbra::test {

// The image as a file of the given format ("PNG", "JPEG"), with QImage::save's quality.
QByteArray encoded(const QImage &image, const char *format, int quality = -1);

} // namespace lumbra::test
