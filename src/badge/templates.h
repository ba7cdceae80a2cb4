#pragma once

#include "badge/drawcontext.h"

#include <QString>

namespace lumbra::badge {

void drawClassicPortrait(const BadgeDrawContext &ctx);
void drawModernPortrait(const BadgeDrawContext &ctx);
void drawClassicCompact(const BadgeDrawContext &ctx);
void drawModernCompact(const BadgeDrawContext &ctx);

// Draws with the one layout that the template and the label geometry choose: Modern for "modern"
// (after resolving older ids), Classic otherwise; compact for short or wide labels. heightMm is the
// effective label height.
void drawBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm);

} // namespace lumbra::badge
