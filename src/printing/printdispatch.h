#pragma once

#include "badge/badgesettings.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

#include <nlohmann/json.hpp>

namespace lumbra::printing {

class QzClient;

// One printer's part in a dispatch, in the order they were tried.
struct PrintAttempt {
    enum class Outcome {
        Sent,
        Failed,
        // The job reached QZ Tray but the connection closed, or QZ Tray fell silent, before its
        // answer: it may have printed.
        Unknown,
    };
    QString printerName;
    QString road; // "qz" or "cups": how the job went, or was last tried
    Outcome outcome = Outcome::Failed;
    QString error; // the failure text, with Failed and Unknown

    bool operator==(const PrintAttempt &other) const = default;
};

// How a badge was printed: "qz" with the printers that took it, or "dialog" (the desktop viewer);
// "failed" when the viewer, the last way out, could not be opened either.
struct PrintResult {
    QString method;
    QStringList printerNames; // only with "qz"
    QList<PrintAttempt> attempts; // every printer tried, the viewer not among them
    QString error; // with "failed": why the viewer could not be opened

    bool failed() const { return method == QLatin1String("failed"); }
    QJsonObject toJson() const;
    // The same way out: method and printers. The attempts are how it got there.
    bool operator==(const PrintResult &other) const
    {
        return method == other.method && printerNames == other.printerNames;
    }
};

// Landscape die-cut labels that are not rotated go to CUPS before QZ Tray.
bool usesCupsFirst(const badge::PrinterSettings &printer);
// The values dispatch sets in QZ Tray's "print" options, in their order.
nlohmann::ordered_json qzPrintOptions(const badge::PrinterSettings &printer);
nlohmann::ordered_json qzPrintData(const QString &pdfBase64);

// Spreads badges over the configured printers. The round-robin position and the busy marks are
// shared by every dispatch of the process, so one dispatcher serves the whole program.
class PrintDispatcher {
public:
    explicit PrintDispatcher(QzClient &qz);
    PrintDispatcher(const PrintDispatcher &) = delete;
    PrintDispatcher &operator=(const PrintDispatcher &) = delete;

    static PrintDispatcher &shared();

    // Never throws: a viewer fallback that fails too ends as "failed", with its error and every
    // printer tried before it.
    QCoro::Task<PrintResult> printBadgePdf(QString pdfBase64, badge::PrinterSettings printer);
    // The order round-robin tries the printers in: after the last one that succeeded, busy ones last.
    QStringList rotationOrder(const QStringList &printerNames) const;

    int lastPrinterIndex() const { return m_lastPrinterIndex; }
    const QSet<QString> &busyPrinters() const { return m_busyPrinters; }

private:
    // Whether a dispatch may still open a new QZ Tray connection for its next printer: after one
    // reconnect failed, its other printers fail at once rather than each waiting for QZ Tray again.
    struct Reconnect {
        bool allowed = true;
    };

    // One job on one printer, never throwing: the road that took it, or how the last road tried failed.
    QCoro::Task<PrintAttempt> printOnPrinter(
        QString printerName, badge::PrinterSettings printer, QString pdfBase64, std::shared_ptr<Reconnect> reconnect);
    QCoro::Task<PrintResult> printDuplicate(QString pdfBase64, badge::PrinterSettings printer);
    QCoro::Task<PrintResult> printRoundRobin(QString pdfBase64, badge::PrinterSettings printer);
    // The viewer, after `attempts` failed.
    QCoro::Task<PrintResult> openInViewer(QString pdfBase64, QList<PrintAttempt> attempts = {});

    QzClient &m_qz;
    int m_lastPrinterIndex = -1;
    QSet<QString> m_busyPrinters;
};

// The program's one dispatcher.
QCoro::Task<PrintResult> printBadgePdf(QString pdfBase64, badge::PrinterSettings printer);

} // namespace lumbra::printing
