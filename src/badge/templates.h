#pragma once

#include "badge/badgeplan.h"
#include "badge/drawcontext.h"

#include <QString>

namespace lumbra::badge {

// Each layout measured and fitted to its label (see fitrule.h), as a plan ...
BadgePlan planClassicPortrait(const BadgeDrawContext &ctx);
BadgePlan planModernPortrait(const BadgeDrawContext &ctx);
BadgePlan planClassicCompact(const BadgeDrawContext &ctx);
BadgePlan planModernCompact(const BadgeDrawContext &ctx);

// ... and drawn onto the context's surface.
void drawClassicPortrait(const BadgeDrawContext &ctx);
void drawModernPortrait(const BadgeDrawContext &ctx);
void drawClassicCompact(const BadgeDrawContext &ctx);
void drawModernCompact(const BadgeDrawContext &ctx);

// The one layout that the template and the label geometry choose: Modern for "modern" (after
// resolving older ids), Classic otherwise; compact for short or wide labels. heightMm is the
// effective label height.
BadgePlan planBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm);
void drawBadge(const BadgeDrawContext &ctx, const QString &templateId, double widthMm, double heightMm);

} // namespace lumbra::badge
