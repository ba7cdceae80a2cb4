#pragma once

#include "badge/badgesettings.h"
#include "records/authrecord.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumbra::storage {

struct OnboardingRecord {
    bool completed = false;
    bool qzSkipped = false;

    static OnboardingRecord fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const OnboardingRecord &) const = default;
};

struct PreferencesRecord {
    bool clearCacheOnLogout = false;

    static PreferencesRecord fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const PreferencesRecord &) const = default;
};

inline constexpr const char *AUTH_FILE = "auth.json";
inline constexpr const char *BADGE_SETTINGS_FILE = "badge-settings.json";
inline constexpr const char *ONBOARDING_FILE = "onboarding.json";
inline constexpr const char *LANGUAGE_FILE = "language.json";
inline constexpr const char *PREFERENCES_FILE = "preferences.json";
inline constexpr const char *SCAN_FILTERS_FILE = "scan-filters.json";

// Brings a badge settings record of an older version (one printerName) to the printer-list shape.
// A record without a printer sub-record is treated as having an empty one.
QJsonObject migrateBadgeSettings(QJsonObject record);

// Each store file is read once per run (per absolute path) and kept in memory; a save rewrites the
// whole file atomically. Saves of one store reach the disk in the order they were called.
QCoro::Task<> saveAuth(records::AuthRecord auth);
QCoro::Task<std::optional<records::AuthRecord>> loadAuth();
QCoro::Task<> clearAuth();
QCoro::Task<> saveBadgeSettings(badge::BadgeSettings settings);
QCoro::Task<std::optional<badge::BadgeSettings>> loadBadgeSettings();
QCoro::Task<> saveOnboarding(OnboardingRecord record);
QCoro::Task<std::optional<OnboardingRecord>> loadOnboarding();
QCoro::Task<> saveLanguage(QString language);
QCoro::Task<std::optional<QString>> loadLanguage();
QCoro::Task<> savePreferences(PreferencesRecord record);
QCoro::Task<std::optional<PreferencesRecord>> loadPreferences();
// The ticket types that scan-to-print prints at this station, per event of a platform; none: every
// type.
QCoro::Task<> saveScanTicketTypes(QString appId, QString eventId, QStringList types);
QCoro::Task<QStringList> loadScanTicketTypes(QString appId, QString eventId);

// Blocks until every store write started so far has reached its file (for shutdown and tests).
void waitForStoreWrites();

} // namespace lumbra::storage
