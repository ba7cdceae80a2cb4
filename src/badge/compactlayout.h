#pragma once

#include "badge/drawcontext.h"

namespace lumbra::badge {

enum class CompactStyle { Classic, Modern };

// The vertically centred block of rows and the QR code that both compact layouts share; the style
// sets the content area, the alignment and how the name is sized and coloured. Bars or stripe are
// drawn by the caller.
void drawCompactBlock(const BadgeDrawContext &ctx, CompactStyle style);

} // namespace lumbra::badge
