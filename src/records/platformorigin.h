#pragma once

#include <QString>

#include <optional>

namespace lumbra::records {

// The origin of an address typed by a user: trimmed, "https://" put in front unless it begins with
// "http", host lower-cased and in its ASCII (punycode) form, port only when not the scheme's default.
// Throws Error with the parser's message when it does not parse.
QString platformOrigin(const QString &address);
// The same, but none for missing, blank or unparsable text; never throws.
std::optional<QString> platformOriginOrNone(const QString &address);

} // namespace lumbra::records
