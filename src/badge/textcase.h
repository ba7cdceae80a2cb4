#pragma once

#include <QString>

namespace lumbra::badge {

// The text in capitals by ICU's full case mapping for the language ("de" turns ß into SS). Greek
// text takes the Greek rules whatever the language, so that its capitals drop their accents.
QString upperCase(const QString &text, const QString &language);

} // namespace lumbra::badge
