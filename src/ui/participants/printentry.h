#pragma once

#include "storage/printjournal.h"
#include "ui/preview/badgesubject.h"

#include <QCoro/QCoroTask>

namespace lumbra::ui {

// Renders the badge with the current settings and prints it through the journal (`draft` names
// the badge and what started it). Never throws and shows nothing: a failure goes to the console as
// "Print failed:" and ends the returned record as failed. Prints run side by side, as many at once
// as the machine has cores; the rest wait, and badges reach dispatch in the order they were asked for.
QCoro::Task<storage::JournalRecord> printBadge(
    BadgeSubject subject, const storage::AppState &state, storage::JournalRecord draft);

} // namespace lumbra::ui
