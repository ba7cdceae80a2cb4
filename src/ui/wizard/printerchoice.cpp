/*
 * Holds the rules behind the printer step as plain functions: each result is computed from the
 * arguments alone, with no widget or stored state involved.
 */
#include "ui/wizard/printerchoice.h"

namespace lumbra::ui {

QStringList selectionAfterLoading(const QStringList &selection, const QStringList &found)
{
    if (selection.isEmpty() && found.size() == 1)
        return found;
    return selection;
}

QStringList toggledSelection(const QStringList &selection, const QString &name)
{
    QStringList result = selection;
    // removeAll returns how many entries went, so zero means the name was not chosen yet.
    if (result.removeAll(name) == 0)
        result.append(name);
    return result;
}

FinishButtonState finishButtonState(const QStringList &selection, const QStringList &found)
{
    if (!selection.isEmpty())
        return { QStringLiteral("onboarding.saveFinish"), true };
    return { QStringLiteral("onboarding.finish"), found.isEmpty() };
}

badge::BadgeSettings withPrinterSelection(badge::BadgeSettings settings, const QStringList &selection)
{
    settings.printer.printerNames = selection;
    return settings;
}

} // namespace lumbra::ui
