#include "ui/participants/printentry.h"

#include "printing/journaledprint.h"
#include "storage/appstate.h"

namespace lumbra::ui {

QCoro::Task<storage::JournalRecord> printBadge(
    BadgeSubject subject, const storage::AppState &state, storage::JournalRecord draft)
{
    // Everything the print needs is taken now, so a later change of the settings or the screen
    // going away does not touch a print in flight.
    const badge::BadgeRenderRequest request = badgeRenderRequest(subject, state);
    const badge::PrinterSettings printer = state.badgeSettings().printer;
    const QString templateId = request.templateId;
    printing::PdfMaker render = [request, templateId] { return badge::renderBadgeBase64(request, templateId); };
    co_return co_await printing::printJournaled(std::move(draft), std::move(render), printer);
}

} // namespace lumbra::ui
