/*
 * Keeps the run's state in memory, announces changes by signal and writes the lasting parts to
 * disk. The setters for stored values assign, start a background save and emit only if the value
 * differed; the online and scan-to-print setters touch memory alone. The coroutines that load from
 * disk go the other way and do not save again what they read. logout() and deleteAllLocalData() do
 * their clearing first and drop the session last.
 */
#include "storage/appstate.h"

#include "native/detach.h"
#include "native/error.h"
#include "storage/cachedatabase.h"
#include "storage/printjournal.h"
#include "storage/settingsstore.h"

#include <QNetworkInformation>

namespace lumbra::storage {

namespace {

// A write-through that nobody awaits. It has already applied its in-memory change and queued its
// file write when it is passed here, so the order of writes is the order of the calls. A failure
// only leaves the previous stored value in place; its message names the file, never the value.
QCoro::Task<> storeInBackground(QCoro::Task<> write, const char *what)
{
    // The task is detached, so no caller would receive an exception; it has to end here as a log
    // line. `what` is kept as a bare pointer across the wait, so it must be a string literal or
    // live as long.
    try {
        co_await std::move(write);
    } catch (const Error &error) {
        qWarning("Could not store the %s: %s", what, qUtf8Printable(error.message()));
    } catch (const std::exception &error) {
        qWarning("Could not store the %s: %s", what, error.what());
    }
}

} // namespace

bool platformReportsOnline()
{
    // instance() is null until a backend has been loaded. Without one nothing is known about the
    // network, and the program assumes it is online.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown)
        return true;
    // Only Disconnected counts as offline; reaching just the local network or site still counts as
    // online.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

AppState::AppState(QObject *parent) : QObject(parent), m_isOnline(platformReportsOnline()) { }

void AppState::setAuth(std::optional<records::AuthRecord> auth)
{
    // Compared before the move below empties `auth`. An equal session is still saved again; only
    // the signal depends on the change.
    const bool changed = m_auth != auth;
    m_auth = std::move(auth);
    // The write is queued before the signal, so a slot that calls setAuth() again queues its own
    // write after this one and the newest value is stored last.
    if (m_auth)
        detach(storeInBackground(saveAuth(*m_auth), "session"));
    else
        detach(storeInBackground(clearAuth(), "session"));
    if (changed)
        Q_EMIT authChanged();
}

void AppState::setIsOnline(bool online)
{
    if (m_isOnline == online)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged();
}

void AppState::setBadgeSettings(badge::BadgeSettings settings)
{
    const bool changed = !(m_badgeSettings == settings);
    m_badgeSettings = std::move(settings);
    // Saves from the member, because `settings` has been moved from.
    detach(storeInBackground(saveBadgeSettings(m_badgeSettings), "badge settings"));
    if (changed)
        Q_EMIT badgeSettingsChanged();
}

void AppState::setScanToPrint(bool on)
{
    if (m_scanToPrint == on)
        return;
    m_scanToPrint = on;
    Q_EMIT scanToPrintChanged();
}

void AppState::setLanguage(QString language)
{
    const bool changed = m_language != language;
    m_language = std::move(language);
    detach(storeInBackground(saveLanguage(m_language), "language"));
    if (changed)
        Q_EMIT languageChanged();
}

void AppState::setClearCacheOnLogout(bool clear)
{
    const bool changed = m_clearCacheOnLogout != clear;
    m_clearCacheOnLogout = clear;
    // The record is built afresh, not read back first, so a preference not set here would be
    // stored with its default.
    PreferencesRecord preferences;
    preferences.clearCacheOnLogout = clear;
    detach(storeInBackground(savePreferences(preferences), "preferences"));
    if (changed)
        Q_EMIT clearCacheOnLogoutChanged();
}

void AppState::setOnboardingFlags(bool completed, bool skipped)
{
    const bool completedChanged = m_onboardingCompleted != completed;
    const bool skippedChanged = m_qzSetupSkipped != skipped;
    // Both flags are assigned before either signal, so a slot that reads the pair never sees one
    // new and one old value. Going from false, false to true, false emits only the first signal.
    m_onboardingCompleted = completed;
    m_qzSetupSkipped = skipped;
    if (completedChanged)
        Q_EMIT onboardingCompletedChanged();
    if (skippedChanged)
        Q_EMIT qzSetupSkippedChanged();
}

QCoro::Task<> AppState::loadBadgeSettingsFromDisk()
{
    std::optional<badge::BadgeSettings> stored = co_await loadBadgeSettings();
    // With nothing stored the current settings stay. The value is assigned directly because
    // setBadgeSettings() would write the file just read.
    if (!stored || *stored == m_badgeSettings)
        co_return;
    m_badgeSettings = std::move(*stored);
    Q_EMIT badgeSettingsChanged();
}

QCoro::Task<> AppState::loadOnboardingFromDisk()
{
    const std::optional<OnboardingRecord> stored = co_await loadOnboarding();
    if (stored)
        setOnboardingFlags(stored->completed, stored->qzSkipped);
}

QCoro::Task<> AppState::loadLanguageFromDisk()
{
    const std::optional<QString> stored = co_await loadLanguage();
    // An empty stored language counts as none and leaves the current one.
    if (!stored || stored->isEmpty() || *stored == m_language)
        co_return;
    m_language = *stored;
    Q_EMIT languageChanged();
}

QCoro::Task<> AppState::loadPreferencesFromDisk()
{
    const std::optional<PreferencesRecord> stored = co_await loadPreferences();
    if (!stored || stored->clearCacheOnLogout == m_clearCacheOnLogout)
        co_return;
    m_clearCacheOnLogout = stored->clearCacheOnLogout;
    Q_EMIT clearCacheOnLogoutChanged();
}

QCoro::Task<> AppState::completeOnboarding(bool skipped)
{
    // The flags change before the save is awaited, so the interface moves on at once. A failed
    // save reaches the caller as an exception, with the flags already set.
    setOnboardingFlags(true, skipped);
    OnboardingRecord record;
    record.completed = true;
    record.qzSkipped = skipped;
    co_await saveOnboarding(record);
}

QCoro::Task<> AppState::resetOnboarding()
{
    setOnboardingFlags(false, false);
    const OnboardingRecord record;
    co_await saveOnboarding(record);
}

QCoro::Task<> AppState::logout(bool clearCache)
{
    // Records the choice before the first wait, so it is queued for storing however the clearing
    // goes.
    setClearCacheOnLogout(clearCache);
    if (clearCache) {
        // Signing out must not depend on the cache: a failure to empty it is only logged.
        try {
            // The qualified name is needed: the bool parameter clearCache hides the function.
            co_await storage::clearCache();
        } catch (const Error &error) {
            qWarning("Could not clear the offline cache: %s", qUtf8Printable(error.message()));
        }
    }
    setAuth(std::nullopt);
}

QCoro::Task<> AppState::deleteAllLocalData()
{
    // Unlike in logout(), a failure here is not caught: it ends the coroutine, later steps do not
    // run and the session stays. Signing out thus happens only once cache, journal and onboarding
    // have been dealt with.
    co_await storage::clearCache();
    // The print journal is local data too; signing out keeps it (it is the station's record).
    co_await PrintJournal::shared().remove();
    co_await resetOnboarding();
    setAuth(std::nullopt);
}

} // namespace lumbra::storage
