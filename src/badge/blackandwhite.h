#pragma once

#include "badge/badgeimages.h"

#include <QByteArray>
#include <QImage>

namespace lumbra::badge {

// Pure black and white by a fixed threshold, no dithering: a pixel whose mean of red, green and
// blue is above 128 turns white, any other black; alpha is kept. PNG out. Throws Error when the
// image cannot be decoded or encoded.
QByteArray toBlackAndWhite(const QByteArray &bytes, ImageFormat format);
QImage toBlackAndWhite(const QImage &image);

} // namespace lumbra::badge
