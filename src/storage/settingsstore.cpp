#include "storage/settingsstore.h"

#include "native/boundedfile.h"
#include "native/error.h"
#include "native/paths.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>

namespace lumbra::storage {

namespace {

struct SettingsStore {
    QString path;
    bool ownerOnly = false;
    QJsonObject content;
    std::optional<QString> openError; // a failed open stays failed for the run
};

// One thread for every store write: jobs run in the order they were queued, so two quick saves of
// the same store can never reach the disk out of order.
QThreadPool &writerPool()
{
    // A static object: its destructor waits for queued writes when the program ends.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

std::optional<QString> readStoreFile(const QString &path, QJsonObject *content)
{
    const SmallFile file = readSmallFile(path);
    if (file.missing)
        return std::nullopt;
    if (file.error)
        return QStringLiteral("Could not read settings file %1: %2").arg(path, *file.error);
    const QByteArray &bytes = file.content;
    // A zero-length file holds nothing to lose; reading it as an empty store lets the next save repair it.
    if (bytes.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("Settings file %1 is not valid JSON: %2 at offset %3")
            .arg(path, parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("Settings file %1 does not hold a JSON object").arg(path);
    *content = document.object();
    return std::nullopt;
}

// Stores stay in memory for the whole run, keyed by absolute path. Only the interface thread
// touches them; reading a store file (a few hundred bytes, once per run) is done right here.
SettingsStore &openStore(const char *fileName, bool ownerOnly = false)
{
    static QHash<QString, std::shared_ptr<SettingsStore>> stores;
    const QString path = QFileInfo(QDir(paths::appDataDir()).filePath(QLatin1String(fileName))).absoluteFilePath();
    auto found = stores.find(path);
    if (found == stores.end()) {
        auto store = std::make_shared<SettingsStore>();
        store->path = path;
        store->ownerOnly = ownerOnly;
        store->openError = readStoreFile(path, &store->content);
        found = stores.insert(path, store);
    }
    SettingsStore &store = **found;
    if (store.openError)
        throw Error(*store.openError);
    return store;
}

QString writeStoreFile(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("Could not create the settings directory %1 for %2").arg(dir, path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Could not write settings file %1: %2").arg(path, file.errorString());
    // Set on the temporary file before anything is written, so the secret never sits in a readable file.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Could not write settings file %1: %2").arg(path, reason);
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Could not write settings file %1: %2").arg(path, file.errorString());
    return QString();
}

// Writes the store's current content as a whole; the snapshot is taken now, on the calling thread.
QCoro::Task<> saveStore(const SettingsStore &store)
{
    const QString path = store.path;
    const bool ownerOnly = store.ownerOnly;
    const QByteArray bytes = QJsonDocument(store.content).toJson(QJsonDocument::Indented);
    const QString error = co_await QtConcurrent::run(&writerPool(), writeStoreFile, path, bytes, ownerOnly);
    if (!error.isEmpty())
        throw Error(error);
}

QCoro::Task<> setKey(const char *fileName, const char *key, QJsonValue value, bool ownerOnly = false)
{
    SettingsStore &store = openStore(fileName, ownerOnly);
    store.content.insert(QLatin1String(key), value);
    co_await saveStore(store);
}

QJsonValue getKey(const char *fileName, const char *key, bool ownerOnly = false)
{
    return openStore(fileName, ownerOnly).content.value(QLatin1String(key));
}

bool isValidStrategy(const QJsonValue &value)
{
    return value == QLatin1String("round-robin") || value == QLatin1String("duplicate");
}

} // namespace

OnboardingRecord OnboardingRecord::fromJson(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    return { object.value(QLatin1String("completed")).toBool(false),
        object.value(QLatin1String("qzSkipped")).toBool(false) };
}

QJsonObject OnboardingRecord::toJson() const
{
    return { { QStringLiteral("completed"), completed }, { QStringLiteral("qzSkipped"), qzSkipped } };
}

PreferencesRecord PreferencesRecord::fromJson(const QJsonValue &value)
{
    return { value.toObject().value(QLatin1String("clearCacheOnLogout")).toBool(false) };
}

QJsonObject PreferencesRecord::toJson() const
{
    return { { QStringLiteral("clearCacheOnLogout"), clearCacheOnLogout } };
}

QJsonObject migrateBadgeSettings(QJsonObject record)
{
    QJsonObject printer = record.value(QLatin1String("printer")).toObject();
    const QJsonValue names = printer.value(QLatin1String("printerNames"));
    const QJsonValue strategy = printer.value(QLatin1String("printerStrategy"));
    if (record.value(QLatin1String("printer")).isObject() && names.isArray() && isValidStrategy(strategy))
        return record;

    QJsonArray list;
    if (names.isArray()) {
        list = names.toArray();
    } else {
        const QString legacy = printer.value(QLatin1String("printerName")).toString();
        if (!legacy.isEmpty())
            list.append(legacy);
    }
    printer.remove(QLatin1String("printerName"));
    printer.insert(QLatin1String("printerNames"), list);
    printer.insert(QLatin1String("printerStrategy"),
        isValidStrategy(strategy) ? strategy : QJsonValue(QStringLiteral("round-robin")));
    record.insert(QLatin1String("printer"), printer);
    return record;
}

QCoro::Task<> saveAuth(api::AuthRecord auth)
{
    const QJsonValue value = auth.toJson();
    co_await setKey(AUTH_FILE, "auth", value, true);
}

QCoro::Task<std::optional<api::AuthRecord>> loadAuth()
{
    co_return api::AuthRecord::fromJson(getKey(AUTH_FILE, "auth", true));
}

QCoro::Task<> clearAuth()
{
    SettingsStore &store = openStore(AUTH_FILE, true);
    store.content.remove(QLatin1String("auth"));
    co_await saveStore(store);
}

QCoro::Task<> saveBadgeSettings(badge::BadgeSettings settings)
{
    const QJsonValue value = settings.toJson();
    co_await setKey(BADGE_SETTINGS_FILE, "badgeSettings", value);
}

QCoro::Task<std::optional<badge::BadgeSettings>> loadBadgeSettings()
{
    // Only an object is a record; anything else (absent, null, empty text) leaves the defaults in place.
    const QJsonValue value = getKey(BADGE_SETTINGS_FILE, "badgeSettings");
    if (!value.isObject())
        co_return std::nullopt;
    co_return badge::BadgeSettings::fromJson(migrateBadgeSettings(value.toObject()));
}

QCoro::Task<> saveOnboarding(OnboardingRecord record)
{
    const QJsonValue value = record.toJson();
    co_await setKey(ONBOARDING_FILE, "onboarding", value);
}

QCoro::Task<std::optional<OnboardingRecord>> loadOnboarding()
{
    const QJsonValue value = getKey(ONBOARDING_FILE, "onboarding");
    if (value.isUndefined() || value.isNull())
        co_return std::nullopt;
    co_return OnboardingRecord::fromJson(value);
}

QCoro::Task<> saveLanguage(QString language)
{
    const QJsonValue value = language;
    co_await setKey(LANGUAGE_FILE, "language", value);
}

QCoro::Task<std::optional<QString>> loadLanguage()
{
    const QString language = getKey(LANGUAGE_FILE, "language").toString();
    if (language.isEmpty())
        co_return std::nullopt;
    co_return language;
}

QCoro::Task<> savePreferences(PreferencesRecord record)
{
    const QJsonValue value = record.toJson();
    co_await setKey(PREFERENCES_FILE, "preferences", value);
}

QCoro::Task<std::optional<PreferencesRecord>> loadPreferences()
{
    const QJsonValue value = getKey(PREFERENCES_FILE, "preferences");
    if (value.isUndefined() || value.isNull())
        co_return std::nullopt;
    co_return PreferencesRecord::fromJson(value);
}

void waitForStoreWrites()
{
    writerPool().waitForDone();
}

} // namespace lumbra::storage
