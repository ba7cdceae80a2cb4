#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lumbra::ui {

// "v1.4.2-beta+7" -> 1, 4, 2: trimmed, one leading v or V dropped, cut at the first "-" or "+", then
// one or more groups of decimal digits joined by single dots. Nothing for anything else.
std::optional<QList<quint64>> parseVersion(const QString &text);

// The first difference of the two number lists (a's group minus b's, within an int): negative when
// a is older, 0 when equal, positive when newer; a missing position counts as 0, so 1.2 equals 1.2.0. Throws
// Error("Unparsable version: " + text) naming the first text that does not parse.
int compareVersions(const QString &a, const QString &b);

// The operating system named by a platform identification text, ignoring case: "macos" for Mac,
// iPhone or iPad, then "windows" for Win, then "linux" for Linux or X11; nothing otherwise.
std::optional<QString> platformKeyOf(const QString &identification);

// The key of the system this program runs on (its product and kernel names).
std::optional<QString> platformKey();

} // namespace lumbra::ui
