#include "ui/participants/printentry.h"

#include "badge/badgeimages.h"
#include "native/detach.h"
#include "printing/journaledprint.h"
#include "printing/renderqueue.h"
#include "storage/appstate.h"

#include <memory>

namespace lumbra::ui {

namespace {

using Place = printing::RenderQueue::Place;

QCoro::Task<> preload(QString url)
{
    co_await badge::loadBadgeImage(std::move(url));
}

// The render waits for its slot, and the badge for its turn at dispatch behind every earlier one;
// the turn passes on once its dispatch has begun.
QCoro::Task<QString> renderInTurn(std::shared_ptr<Place> place, badge::BadgeRenderRequest request, QString templateId)
{
    co_await place->slot();
    const QString pdf = co_await badge::renderBadgeBase64(request, templateId);
    co_await place->turn();
    co_return pdf;
}

} // namespace

QCoro::Task<storage::JournalRecord> printBadge(
    BadgeSubject subject, const storage::AppState &state, storage::JournalRecord draft)
{
    // Everything the print needs is taken now, so a later change of the settings or the screen
    // going away does not touch a print in flight.
    const badge::BadgeRenderRequest request = badgeRenderRequest(subject, state);
    const badge::PrinterSettings printer = state.badgeSettings().printer;
    const QString templateId = request.templateId;
    // Taken now too: prints keep the order they were asked for in. Held until the dispatch has
    // ended, so no more badges are with dispatch at once than the queue allows.
    auto place = std::make_shared<Place>(printing::RenderQueue::shared().join());
    // The pictures load while the badge waits for its slot (they stay in the image cache for the run
    // anyway), so a slot is not held over the network.
    for (const QString &url : badge::badgeImageUrls(request))
        detach(preload(url));
    printing::PdfMaker render = [place, request, templateId] { return renderInTurn(place, request, templateId); };
    // Named before it is awaited: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<void()> dispatching = [place] { place->passTurn(); };
    co_return co_await printing::printJournaled(std::move(draft), std::move(render), printer, std::move(dispatching));
}

} // namespace lumbra::ui
