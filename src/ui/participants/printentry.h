#pragma once

#include "ui/preview/badgesubject.h"

#include <QCoro/QCoroTask>

namespace lumbra::ui {

// Renders the badge with the current settings and hands it to print dispatch. Never throws and shows
// nothing: a failure goes to the console as "Print failed:". Prints run side by side, as many at once
// as the machine has cores; the rest wait, and badges reach dispatch in the order they were asked for.
QCoro::Task<> printBadge(BadgeSubject subject, const storage::AppState &state);

} // namespace lumbra::ui
