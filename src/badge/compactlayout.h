#pragma once

#include "badge/fitrule.h"

namespace lumbra::badge {

enum class CompactStyle { Classic, Modern };

// The vertically centred block of rows and the QR code that both compact layouts share; the style
// sets the content area, the alignment and how the name is sized and coloured. Bars or stripe are
// drawn by the caller.
void layCompactBlock(LayoutPass &pass, CompactStyle style);

} // namespace lumbra::badge
