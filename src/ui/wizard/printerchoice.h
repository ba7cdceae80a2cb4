#pragma once

#include "badge/badgesettings.h"

#include <QString>
#include <QStringList>

namespace lumbra::ui {

// The selection once QZ Tray's list has arrived: with nothing chosen and exactly one printer found,
// that printer. Names QZ Tray does not list (kept from an earlier setup) stay.
QStringList selectionAfterLoading(const QStringList &selection, const QStringList &found);

// Pressing a printer: a chosen one leaves the selection (every occurrence), another is appended.
QStringList toggledSelection(const QStringList &selection, const QString &name);

struct FinishButtonState {
    QString textKey;
    bool enabled = true;
};
// "Save & Finish" with a selection, else "Finish"; disabled while printers are listed and none is
// chosen.
FinishButtonState finishButtonState(const QStringList &selection, const QStringList &found);

// The settings to store on finishing: the selection as the printers, everything else unchanged.
badge::BadgeSettings withPrinterSelection(badge::BadgeSettings settings, const QStringList &selection);

} // namespace lumbra::ui
