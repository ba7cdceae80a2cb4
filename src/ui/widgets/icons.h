#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace lumbra::ui {

// The signs compiled in from assets/icons/, by file base name (calendar, settings, log-out, printer,
// radio, wifi-off, users, arrow-left, plus, search, download, external-link, shield, check,
// refresh-cw, book-open, trash-2, undo-2, ticket, triangle-alert, network, network-off, unplug,
// loader-circle, x, circle-check, circle-x, circle-alert, info, map-pin, image). Each is drawn sharp
// at any size and device pixel ratio. Another sign comes in through scripts/make-icons.

// In the application palette's text colour at the moment it is drawn (muted when disabled).
QIcon icon(const QString &name);
// In a given colour; `disabled` (default: the colour at 45 %) for the disabled state.
QIcon icon(const QString &name, const QColor &color, const QColor &disabled = {});
// One rendering, kept for the run; a null pixmap for an unknown name.
QPixmap iconPixmap(const QString &name, const QColor &color, int logicalSize, qreal dpr);
bool hasIcon(const QString &name);

} // namespace lumbra::ui
