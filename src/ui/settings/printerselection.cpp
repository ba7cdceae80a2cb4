/*
 * Works out from the found and the selected printer names what the printer list shows and whether
 * the choice of strategy appears, in plain functions that keep no state.
 */
#include "ui/settings/printerselection.h"

namespace lumbra::ui {

QStringList missingPrinters(const PrinterSelection &selection)
{
    QStringList missing;
    if (!selection.connected)
        return missing;
    for (const QString &name : selection.selected)
        if (!selection.found.contains(name))
            missing.append(name);
    return missing;
}

int effectivePrinterCount(const PrinterSelection &selection)
{
    // Without a connection it is unknown which printers exist, so the full selection counts.
    if (!selection.connected)
        return int(selection.selected.size());
    int count = 0;
    for (const QString &name : selection.selected)
        if (selection.found.contains(name))
            ++count;
    return count;
}

QList<PrinterRow> printerRows(const PrinterSelection &selection)
{
    QList<PrinterRow> rows;
    for (const QString &name : selection.found)
        rows.append({ name, selection.selected.contains(name), false });
    // Found A, B and selected B, C give A unticked, B ticked, then C ticked and missing.
    for (const QString &name : missingPrinters(selection))
        rows.append({ name, true, true });
    return rows;
}

bool strategyShown(const PrinterSelection &selection)
{
    return effectivePrinterCount(selection) > 1;
}

QStringList tickPrinter(QStringList selected, const QString &name)
{
    selected.append(name);
    return selected;
}

QStringList untickPrinter(QStringList selected, const QString &name)
{
    selected.removeAll(name);
    return selected;
}

} // namespace lumbra::ui
