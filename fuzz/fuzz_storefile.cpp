/*
 * Parses arbitrary bytes as one JSON object and looks up each record under its own key, so a
 * single input can exercise several stores. Records go through fromJson, toJson and fromJson
 * again, and a difference traps, which the fuzzer reports as a crash.
 */
#include "storage/settingsstore.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace lumbra;

// The content of a store file, read as each store reads its record. A record read and written back
// must read the same again: a save after a load never changes settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return 0;
    const QJsonObject content = document.object();

    const QJsonValue settings = content.value(QLatin1String("badgeSettings"));
    if (settings.isObject()) {
        // Only the two reads are compared, never the raw input, so members dropped or defaulted by
        // the first read do not trap. Migration runs again on the written form and must leave its
        // meaning unchanged.
        const badge::BadgeSettings read
            = badge::BadgeSettings::fromJson(storage::migrateBadgeSettings(settings.toObject()));
        const badge::BadgeSettings again = badge::BadgeSettings::fromJson(storage::migrateBadgeSettings(read.toJson()));
        if (!(again == read))
            __builtin_trap();
    }
    if (const auto auth = records::AuthRecord::fromJson(content.value(QLatin1String("auth")))) {
        // Both sides are optionals, so a written session that reads back as none traps too.
        if (records::AuthRecord::fromJson(auth->toJson()) != auth)
            __builtin_trap();
    }
    // With no presence check here, a missing key arrives as an undefined value and the resulting
    // record must still survive the round trip.
    const auto onboarding = storage::OnboardingRecord::fromJson(content.value(QLatin1String("onboarding")));
    if (!(storage::OnboardingRecord::fromJson(onboarding.toJson()) == onboarding))
        __builtin_trap();
    const auto preferences = storage::PreferencesRecord::fromJson(content.value(QLatin1String("preferences")));
    if (!(storage::PreferencesRecord::fromJson(preferences.toJson()) == preferences))
        __builtin_trap();
    content.value(QLatin1String("language")).toString();
    return 0;
}
