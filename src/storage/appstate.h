#pragma once

#include "badge/badgesettings.h"
#include "records/authrecord.h"
#include "records/sessionstore.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace lumbra::storage {

// Whether the platform's network status says the machine is online; true when no backend can tell.
bool platformReportsOnline();

// The one in-memory state that the screens and the API client share for the run. Every action that
// changes a persistent field writes it through to its store file. Lives on the interface thread.
class AppState : public QObject, public records::SessionStore {
    Q_OBJECT
public:
    explicit AppState(QObject *parent = nullptr);

    const std::optional<records::AuthRecord> &auth() const override { return m_auth; }
    bool isOnline() const { return m_isOnline; }
    const badge::BadgeSettings &badgeSettings() const { return m_badgeSettings; }
    bool scanToPrint() const { return m_scanToPrint; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    bool qzSetupSkipped() const { return m_qzSetupSkipped; }
    const QString &language() const override { return m_language; }
    bool clearCacheOnLogout() const { return m_clearCacheOnLogout; }

    // Set at once; the store writes run on their own and are not awaited.
    void setAuth(std::optional<records::AuthRecord> auth) override;
    void setIsOnline(bool online);
    void setBadgeSettings(badge::BadgeSettings settings);
    void setScanToPrint(bool on);
    void setLanguage(QString language);
    void setClearCacheOnLogout(bool clear);

    QCoro::Task<> loadBadgeSettingsFromDisk();
    QCoro::Task<> loadOnboardingFromDisk();
    QCoro::Task<> loadLanguageFromDisk();
    QCoro::Task<> loadPreferencesFromDisk();
    QCoro::Task<> completeOnboarding(bool skipped);
    QCoro::Task<> resetOnboarding();
    QCoro::Task<> logout(bool clearCache);
    QCoro::Task<> deleteAllLocalData();

Q_SIGNALS:
    void authChanged();
    void isOnlineChanged();
    void badgeSettingsChanged();
    void scanToPrintChanged();
    void onboardingCompletedChanged();
    void qzSetupSkippedChanged();
    void languageChanged();
    void clearCacheOnLogoutChanged();

private:
    void setOnboardingFlags(bool completed, bool skipped);

    std::optional<records::AuthRecord> m_auth;
    bool m_isOnline = false;
    badge::BadgeSettings m_badgeSettings = badge::DEFAULT_BADGE_SETTINGS;
    bool m_scanToPrint = false;
    bool m_onboardingCompleted = false;
    bool m_qzSetupSkipped = false;
    QString m_language = QStringLiteral("en");
    bool m_clearCacheOnLogout = false;
};

} // namespace lumbra::storage
