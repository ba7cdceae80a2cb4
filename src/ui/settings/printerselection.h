#pragma once

#include <QString>
#include <QStringList>

namespace lumbra::ui {

// One row of the printer list: the printers QZ Tray offers, then the selected names it no longer
// lists (only known while connected; they stay selected until unticked).
struct PrinterRow {
    QString name;
    bool ticked;
    bool missing;
};

struct PrinterSelection {
    QStringList found; // in QZ Tray's order
    bool connected = false;
    QStringList selected; // printerNames, in ticking order
};

QStringList missingPrinters(const PrinterSelection &selection);
// The selected printers a job can reach: those found when connected, else every selected name.
int effectivePrinterCount(const PrinterSelection &selection);
QList<PrinterRow> printerRows(const PrinterSelection &selection);
bool strategyShown(const PrinterSelection &selection);

// Ticking appends, so the order is the order of ticking; unticking removes every occurrence.
QStringList tickPrinter(QStringList selected, const QString &name);
QStringList untickPrinter(QStringList selected, const QString &name);

} // namespace lumbra::ui
