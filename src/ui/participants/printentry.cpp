#include "ui/participants/printentry.h"

#include "printing/printdispatch.h"
#include "storage/appstate.h"

#include <QDebug>

namespace lumbra::ui {

QCoro::Task<> printBadge(BadgeSubject subject, const storage::AppState &state)
{
    // Everything the print needs is taken now, so a later change of the settings or the screen
    // going away does not touch a print in flight.
    const badge::BadgeRenderRequest request = badgeRenderRequest(subject, state);
    const badge::PrinterSettings printer = state.badgeSettings().printer;
    const QString templateId = request.templateId;
    try {
        const QString pdf = co_await badge::renderBadgeBase64(request, templateId);
        co_await printing::printBadgePdf(pdf, printer);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Print failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace lumbra::ui
