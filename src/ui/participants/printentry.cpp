#include "ui/participants/printentry.h"

#include "badge/badgeimages.h"
#include "native/detach.h"
#include "printing/printdispatch.h"
#include "printing/renderqueue.h"
#include "storage/appstate.h"

#include <QDebug>

namespace lumbra::ui {

namespace {

QCoro::Task<> preload(QString url)
{
    co_await badge::loadBadgeImage(std::move(url));
}

} // namespace

QCoro::Task<> printBadge(BadgeSubject subject, const storage::AppState &state)
{
    // Everything the print needs is taken now, so a later change of the settings or the screen
    // going away does not touch a print in flight.
    const badge::BadgeRenderRequest request = badgeRenderRequest(subject, state);
    const badge::PrinterSettings printer = state.badgeSettings().printer;
    const QString templateId = request.templateId;
    // Taken now too: prints keep the order they were asked for in.
    printing::RenderQueue::Place place = printing::RenderQueue::shared().join();
    // The pictures load while the badge waits for its slot (they stay in the image cache for the run
    // anyway), so a slot is not held over the network.
    for (const QString &url : badge::badgeImageUrls(request))
        detach(preload(url));
    try {
        co_await place.slot();
        const QString pdf = co_await badge::renderBadgeBase64(request, templateId);
        co_await place.turn();
        QCoro::Task<printing::PrintResult> dispatch = printing::printBadgePdf(pdf, printer);
        // The dispatch has begun and the badge has its place at the printer: the next may follow.
        place.passTurn();
        co_await std::move(dispatch);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Print failed:" << QString::fromUtf8(error.what());
    }
}

} // namespace lumbra::ui
