/*
 * Joins what a screen knows of a badge with the settings and session held in the state. It reads
 * the state at the moment of the call, so a later change needs a new request.
 */
#include "ui/preview/badgesubject.h"

#include "storage/appstate.h"

namespace lumbra::ui {

badge::BadgeRenderRequest badgeRenderRequest(const BadgeSubject &subject, const storage::AppState &state)
{
    const badge::BadgeSettings &settings = state.badgeSettings();
    badge::BadgeRenderRequest request;
    request.participant = subject.participant;
    request.event = subject.event;
    request.mainColor = subject.mainColor;
    request.logo = subject.logo;
    request.config = settings.config;
    // Overwrites the value just copied with the config, so it must come after it: the code shows
    // only if both settings and subject allow it.
    request.config.showQrCode = settings.config.showQrCode && subject.qrCode;
    request.dateFormat = settings.dateFormat;
    request.widthMm = settings.printer.labelWidth;
    // Without a fixed label height, heightMm keeps the request's default.
    if (settings.printer.labelHeight)
        request.heightMm = *settings.printer.labelHeight;
    if (state.auth())
        request.platformUrl = state.auth()->platformUrl;
    request.blackAndWhite = settings.printer.blackAndWhite;
    request.rotate = settings.printer.rotate;
    request.personalization = subject.personalization;
    request.language = state.language();
    request.templateId = settings.templateId;
    return request;
}

} // namespace lumbra::ui
