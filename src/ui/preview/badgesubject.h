#pragma once

#include "badge/renderer.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumbra::storage {
class AppState;
}

namespace lumbra::ui {

// Whose badge, for which event, in which colours: what a screen knows of a badge before the
// settings, the session and the language are added.
struct BadgeSubject {
    QJsonObject participant;
    QJsonObject event;
    QString mainColor;
    std::optional<QString> logo;
    std::optional<QString> personalization;
    // Off for a custom badge: its link would lead to a profile that does not exist.
    bool qrCode = true;
};

// The render request of a badge with the current badge settings, platform address and language.
badge::BadgeRenderRequest badgeRenderRequest(const BadgeSubject &subject, const storage::AppState &state);

} // namespace lumbra::ui
