#pragma once

#include "badge/badgesettings.h"
#include "badge/drawingsurface.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lumbra::badge {

// The parts of a render request that the layouts read, so that they do not depend on the request type.
struct BadgeDrawInput {
    QJsonObject participant;
    std::optional<QString> personalization; // replaces the name; hides picture, position and QR code
    std::optional<QString> logo; // event or platform logo URL
};

// Everything one layout routine needs to draw a badge onto an already sized page.
struct BadgeDrawContext {
    DrawingSurface &surface;
    double pageWidth = 0; // pt
    double pageHeight = 0; // pt
    Rgb mainColor; // the accent; already black in black-and-white mode
    BadgeConfig config;
    BadgeDrawInput input;
    QHash<QString, EmbeddedImage> images; // by URL; a URL that failed to load is missing
    std::optional<EmbeddedImage> qrImage;
    QString eventDate;
    QString eventName;
    bool blackAndWhite = false;
    QString language = QStringLiteral("en");
};

} // namespace lumbra::badge
