/*
 * Sends a badge PDF to the configured printers, or failing that to the desktop viewer.
 * printBadgePdf picks the way: with no printers configured or no QZ Tray connection it goes
 * straight to the viewer, otherwise to printDuplicate or printRoundRobin. Both run printOnPrinter
 * per printer, which reports print failures as a PrintAttempt, and both fall back to openInViewer
 * when no attempt ended as Sent. Dispatches share m_busyPrinters and m_lastPrinterIndex, from
 * which rotationOrder works out where the next round-robin badge goes.
 */
#include "printing/printdispatch.h"

#include "native/error.h"
#include "native/nativeservices.h"
#include "printing/qzclient.h"

#include <QDebug>
#include <QJsonArray>

#include <vector>

namespace lumbra::printing {

using nlohmann::ordered_json;

namespace {

constexpr double dotsPerMm = 23.62204724409449; // 600 dots per inch

// Zero and negative counts become 1; a negative one would otherwise wrap to a huge number in the
// quint32 cast for CUPS.
int effectiveCopies(const badge::PrinterSettings &printer)
{
    return printer.copies > 0 ? printer.copies : 1;
}

bool hasHeight(const badge::PrinterSettings &printer)
{
    return printer.labelHeight && *printer.labelHeight > 0;
}

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace

QJsonObject PrintResult::toJson() const
{
    QJsonObject object { { QStringLiteral("method"), method } };
    if (method == QLatin1String("qz"))
        object.insert(QStringLiteral("printerNames"), QJsonArray::fromStringList(printerNames));
    return object;
}

// A label 62 wide and 29 high qualifies; 29 by 62 and the square 62 by 62 do not, as the
// comparison is strict. A true result also guarantees that labelHeight holds a value, which
// printOnPrinter relies on when it dereferences it.
bool usesCupsFirst(const badge::PrinterSettings &printer)
{
    return printer.labelWidth > 0 && hasHeight(printer) && *printer.labelHeight < printer.labelWidth && !printer.rotate;
}

ordered_json qzPrintOptions(const badge::PrinterSettings &printer)
{
    ordered_json options = ordered_json::object();
    options["copies"] = effectiveCopies(printer);
    options["margins"] = 0;
    options["units"] = "mm";
    options["scaleContent"] = true;
    options["rasterize"] = true;
    options["density"] = dotsPerMm;
    options["fallbackDensity"] = dotsPerMm;
    options["interpolation"] = "bicubic";
    if (printer.labelWidth != 0) {
        ordered_json size = ordered_json::object();
        // A rotated 62 by 29 label goes out as width 29, height 62. Without a height there is
        // nothing to swap, so the width is sent alone even when rotate is set.
        if (printer.rotate && hasHeight(printer)) {
            size["width"] = *printer.labelHeight;
            size["height"] = printer.labelWidth;
        } else {
            size["width"] = printer.labelWidth;
            if (hasHeight(printer))
                size["height"] = *printer.labelHeight;
        }
        options["size"] = std::move(size);
    }
    return options;
}

ordered_json qzPrintData(const QString &pdfBase64)
{
    ordered_json item = ordered_json::object();
    item["type"] = "pixel";
    item["format"] = "pdf";
    item["flavor"] = "base64";
    item["data"] = pdfBase64.toStdString();
    ordered_json data = ordered_json::array();
    data.push_back(std::move(item));
    return data;
}

PrintDispatcher::PrintDispatcher(QzClient &qz) : m_qz(qz) { }

PrintDispatcher &PrintDispatcher::shared()
{
    static PrintDispatcher *dispatcher = new PrintDispatcher(QzClient::shared());
    return *dispatcher;
}

// With printers A, B, C and A the last to succeed (index 0), the start is 1 and the order B, C, A;
// if C is busy it becomes B, A, C. The initial index of -1 starts at the first printer. Busy
// printers are moved back, not dropped, so they can still be tried.
QStringList PrintDispatcher::rotationOrder(const QStringList &printerNames) const
{
    const qsizetype count = printerNames.size();
    if (count == 0)
        return {};
    // The remainder keeps the start inside a list that has shrunk since the last success.
    const qsizetype start = ((m_lastPrinterIndex + 1) % count + count) % count;
    QStringList idle;
    QStringList busy;
    for (qsizetype step = 0; step < count; ++step) {
        const QString &name = printerNames.at((start + step) % count);
        (m_busyPrinters.contains(name) ? busy : idle).append(name);
    }
    return idle + busy;
}

QCoro::Task<PrintAttempt> PrintDispatcher::printOnPrinter(
    QString printerName, badge::PrinterSettings printer, QString pdfBase64, std::shared_ptr<Reconnect> reconnect)
{
    // Set before the first co_await: the task runs at once when called, so a dispatch that asks
    // for rotationOrder while this one waits already sees the mark.
    m_busyPrinters.insert(printerName);
    PrintAttempt attempt { printerName, QStringLiteral("qz") };
    if (usesCupsFirst(printer)) {
        try {
            co_await native::print_pdf_cups(printerName, pdfBase64, quint32(printer.labelWidth),
                quint32(*printer.labelHeight), quint32(effectiveCopies(printer)));
            attempt.road = QStringLiteral("cups");
            attempt.outcome = PrintAttempt::Outcome::Sent;
        } catch (...) {
            qWarning().noquote()
                << QStringLiteral("CUPS print to \"%1\" failed, falling back to QZ Tray:").arg(printerName)
                << failureText(std::current_exception());
        }
    }
    if (attempt.outcome != PrintAttempt::Outcome::Sent) {
        // A connection QZ Tray closed (or gave up on) since the dispatch began is opened anew
        // first, so that this printer is really tried.
        if (!m_qz.isConnected() && reconnect->allowed)
            reconnect->allowed = co_await m_qz.ensureConnection();
        // Shared with the print call so that it can still be read after an exception: Sent means
        // the job had gone out, making the outcome Unknown, while NotSent makes it Failed.
        const auto delivery = std::make_shared<QzDelivery>(QzDelivery::NotSent);
        try {
            co_await m_qz.print(printerName, qzPrintOptions(printer), qzPrintData(pdfBase64), delivery);
            attempt.outcome = PrintAttempt::Outcome::Sent;
        } catch (...) {
            const QString text = failureText(std::current_exception());
            attempt.error = text.isEmpty() ? QStringLiteral("Unknown failure") : text;
            attempt.outcome
                = *delivery == QzDelivery::Sent ? PrintAttempt::Outcome::Unknown : PrintAttempt::Outcome::Failed;
        }
    }
    // Print failures on either road are caught above and come through here too, so a failed job
    // gives up its busy mark like a sent one.
    m_busyPrinters.remove(printerName);
    co_return attempt;
}

QCoro::Task<PrintResult> PrintDispatcher::openInViewer(QString pdfBase64, QList<PrintAttempt> attempts)
{
    try {
        co_await native::open_pdf_for_print(pdfBase64);
        // The attempts are moved only after the await has succeeded; when it throws, the handler
        // still finds them whole.
        co_return PrintResult { QStringLiteral("dialog"), {}, std::move(attempts) };
    } catch (...) {
        co_return PrintResult { QStringLiteral("failed"), {}, std::move(attempts),
            failureText(std::current_exception()) };
    }
}

QCoro::Task<PrintResult> PrintDispatcher::printBadgePdf(QString pdfBase64, badge::PrinterSettings printer)
{
    if (printer.printerNames.isEmpty())
        co_return co_await openInViewer(pdfBase64);
    // Without a connection the printers are skipped altogether, labels that would go to CUPS first
    // included, and the result carries no attempts.
    const bool connected = co_await m_qz.ensureConnection();
    if (!connected)
        co_return co_await openInViewer(pdfBase64);
    if (printer.printerStrategy == QLatin1String("duplicate"))
        co_return co_await printDuplicate(pdfBase64, printer);
    co_return co_await printRoundRobin(pdfBase64, printer);
}

QCoro::Task<PrintResult> PrintDispatcher::printDuplicate(QString pdfBase64, badge::PrinterSettings printer)
{
    const QStringList names = printer.printerNames;
    // Every printer starts before any is awaited, so all print at the same time.
    const auto reconnect = std::make_shared<Reconnect>();
    std::vector<QCoro::Task<PrintAttempt>> jobs;
    jobs.reserve(size_t(names.size()));
    for (const QString &name : names)
        jobs.push_back(printOnPrinter(name, printer, pdfBase64, reconnect));
    QList<PrintAttempt> attempts;
    for (QCoro::Task<PrintAttempt> &job : jobs)
        attempts.append(co_await job);

    PrintResult result { QStringLiteral("qz"), {}, attempts };
    for (const PrintAttempt &attempt : attempts) {
        if (attempt.outcome == PrintAttempt::Outcome::Sent)
            result.printerNames.append(attempt.printerName);
        else
            qWarning().noquote() << QStringLiteral("QZ Tray print to \"%1\" failed:").arg(attempt.printerName)
                                 << attempt.error;
    }
    // One printer is enough: if A and C took the badge and B failed, the result is "qz" with A and
    // C, and no viewer opens.
    if (!result.printerNames.isEmpty())
        co_return result;
    qCritical("QZ Tray duplicate print failed on every printer, falling back to dialog");
    co_return co_await openInViewer(pdfBase64, attempts);
}

QCoro::Task<PrintResult> PrintDispatcher::printRoundRobin(QString pdfBase64, badge::PrinterSettings printer)
{
    const QStringList names = printer.printerNames;
    const QStringList order = rotationOrder(names);
    const auto reconnect = std::make_shared<Reconnect>();
    QList<PrintAttempt> attempts;
    for (const QString &name : order) {
        const PrintAttempt attempt = co_await printOnPrinter(name, printer, pdfBase64, reconnect);
        attempts.append(attempt);
        if (attempt.outcome == PrintAttempt::Outcome::Sent) {
            // The index is that of the configured list, not of the rotation: with A, B, C tried as
            // B, C, A, a success on C stores 2 and the next badge starts at A. When no printer
            // takes the badge it stays as it was.
            m_lastPrinterIndex = int(names.indexOf(name));
            co_return PrintResult { QStringLiteral("qz"), { name }, attempts };
        }
        qWarning().noquote() << QStringLiteral("QZ Tray print to \"%1\" failed, trying next printer:").arg(name)
                             << attempt.error;
    }
    qCritical("QZ Tray print failed on all configured printers, falling back to dialog");
    co_return co_await openInViewer(pdfBase64, attempts);
}

QCoro::Task<PrintResult> printBadgePdf(QString pdfBase64, badge::PrinterSettings printer)
{
    return PrintDispatcher::shared().printBadgePdf(std::move(pdfBase64), std::move(printer));
}

} // namespace lumbra::printing
