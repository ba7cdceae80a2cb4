#pragma once

#include "badge/badgesettings.h"
#include "badge/drawingsurface.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace lumbra::badge {

// Everything one badge render needs.
struct BadgeRenderRequest {
    QJsonObject participant;
    QJsonObject event;
    QString mainColor;
    std::optional<QString> logo;
    BadgeConfig config;
    QString dateFormat = QStringLiteral("dd.MM.yyyy");
    double widthMm = 62;
    std::optional<double> heightMm; // none: continuous tape of automatic length
    std::optional<QString> platformUrl;
    bool blackAndWhite = false;
    bool rotate = false;
    std::optional<QString> personalization;
    QString language = QStringLiteral("en");
    QString templateId = QStringLiteral("classic");
};

// The PDF for the preview: its bytes and their media type.
struct PdfBlob {
    QByteArray bytes;
    QString mediaType;
};

// A one-page PDF of exactly the label's size. Images come from the image cache (loaded here on
// first sight); layout and serialisation run on the worker pool. Throws Error when a font cannot be
// loaded or the QR code or PDF cannot be made, and for a label size no PDF page can have. The
// overloads with a templateId draw with that template instead of the request's. (No defaulted
// arguments: g++ 12 destroys a temporary default inside a co_await expression twice.)
QCoro::Task<QByteArray> renderBadgePdf(BadgeRenderRequest request);
QCoro::Task<QByteArray> renderBadgePdf(BadgeRenderRequest request, QString templateId);
QCoro::Task<PdfBlob> renderBadgeBlob(BadgeRenderRequest request);
QCoro::Task<PdfBlob> renderBadgeBlob(BadgeRenderRequest request, QString templateId);
// Standard Base64, padded, without line breaks.
QCoro::Task<QString> renderBadgeBase64(BadgeRenderRequest request);
QCoro::Task<QString> renderBadgeBase64(BadgeRenderRequest request, QString templateId);

// Hex colour, three or six digits with or without "#"; anything else is the default blue #3b82f6.
Rgb parseMainColor(const QString &text);
// The participant's profile on the platform, or empty when there is no platform address or id.
QString profileLink(const BadgeRenderRequest &request);
// The request's logo, the participant's picture and the company's logo: set ones, without repeats.
QStringList badgeImageUrls(const BadgeRenderRequest &request);
// The page size in millimetres: the height, or the width x 1.6 rounded half up.
double effectiveHeightMm(const BadgeRenderRequest &request);

} // namespace lumbra::badge
