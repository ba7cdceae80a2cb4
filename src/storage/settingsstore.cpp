#include "storage/settingsstore.h"

#include "native/boundedfile.h"
#include "native/error.h"
#include "native/paths.h"
#include "storage/orderedjson.h"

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

// The file's content in the order it was written, so that a rewrite keeps every member where it was.
struct SettingsStore {
    QString path;
    bool ownerOnly = false;
    ordered_json content = ordered_json::object();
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

std::optional<QString> readStoreFile(const QString &path, ordered_json *content)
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
    // Qt's reader checks the file (and bounds its nesting); the ordered reader then keeps its order.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("Settings file %1 is not valid JSON: %2 at offset %3")
            .arg(path, parseError.errorString())
            .arg(parseError.offset);
    if (!document.isObject())
        return QStringLiteral("Settings file %1 does not hold a JSON object").arg(path);
    ordered_json parsed = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!parsed.is_object())
        return QStringLiteral("Settings file %1 is not valid JSON").arg(path);
    *content = std::move(parsed);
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
    const QByteArray bytes
        = QByteArray::fromStdString(store.content.dump(4, ' ', false, ordered_json::error_handler_t::replace) + '\n');
    const QString error = co_await QtConcurrent::run(&writerPool(), writeStoreFile, path, bytes, ownerOnly);
    if (!error.isEmpty())
        throw Error(error);
}

// made refers to one of the static orders below, so it outlives the coroutine.
QCoro::Task<> setKey(const char *fileName, const char *key, QJsonValue value, const std::vector<FieldOrder> &made,
    bool ownerOnly = false)
{
    SettingsStore &store = openStore(fileName, ownerOnly);
    const ordered_json previous = store.content.value(key, ordered_json());
    store.content[key] = toOrderedJson(value, previous, made);
    co_await saveStore(store);
}

QJsonValue getKey(const char *fileName, const char *key, bool ownerOnly = false)
{
    const SettingsStore &store = openStore(fileName, ownerOnly);
    const auto found = store.content.find(key);
    return found == store.content.end() ? QJsonValue(QJsonValue::Undefined) : toQJson(*found);
}

template<typename Keys> std::vector<FieldOrder> fieldOrder(const Keys &keys)
{
    std::vector<FieldOrder> order;
    for (const char *key : keys)
        order.push_back({ QLatin1String(key), {} });
    return order;
}

const std::vector<FieldOrder> &authOrder()
{
    static const std::vector<FieldOrder> order = fieldOrder(records::AuthRecord::FIELDS);
    return order;
}

const std::vector<FieldOrder> &badgeSettingsOrder()
{
    static const std::vector<FieldOrder> order = [] {
        std::vector<FieldOrder> fields = fieldOrder(badge::BadgeSettings::FIELDS);
        for (FieldOrder &field : fields) {
            if (field.key == QLatin1String("config"))
                for (const badge::ElementSwitch &element : badge::ELEMENT_SWITCHES)
                    field.fields.push_back({ QLatin1String(element.key), {} });
            else if (field.key == QLatin1String("printer"))
                field.fields = fieldOrder(badge::PrinterSettings::FIELDS);
        }
        return fields;
    }();
    return order;
}

const std::vector<FieldOrder> &onboardingOrder()
{
    static const std::vector<FieldOrder> order = fieldOrder(std::array { "completed", "qzSkipped" });
    return order;
}

// A text has no members. (A named object rather than {}: a braced temporary inside co_await is unsafe.)
const std::vector<FieldOrder> &textOrder()
{
    static const std::vector<FieldOrder> order;
    return order;
}

const std::vector<FieldOrder> &preferencesOrder()
{
    static const std::vector<FieldOrder> order = fieldOrder(std::array { "clearCacheOnLogout" });
    return order;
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

QCoro::Task<> saveAuth(records::AuthRecord auth)
{
    const QJsonValue value = auth.toJson();
    co_await setKey(AUTH_FILE, "auth", value, authOrder(), true);
}

QCoro::Task<std::optional<records::AuthRecord>> loadAuth()
{
    co_return records::AuthRecord::fromJson(getKey(AUTH_FILE, "auth", true));
}

QCoro::Task<> clearAuth()
{
    SettingsStore &store = openStore(AUTH_FILE, true);
    store.content.erase("auth");
    co_await saveStore(store);
}

QCoro::Task<> saveBadgeSettings(badge::BadgeSettings settings)
{
    const QJsonValue value = settings.toJson();
    co_await setKey(BADGE_SETTINGS_FILE, "badgeSettings", value, badgeSettingsOrder());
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
    co_await setKey(ONBOARDING_FILE, "onboarding", value, onboardingOrder());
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
    co_await setKey(LANGUAGE_FILE, "language", value, textOrder());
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
    co_await setKey(PREFERENCES_FILE, "preferences", value, preferencesOrder());
}

QCoro::Task<std::optional<PreferencesRecord>> loadPreferences()
{
    const QJsonValue value = getKey(PREFERENCES_FILE, "preferences");
    if (value.isUndefined() || value.isNull())
        co_return std::nullopt;
    co_return PreferencesRecord::fromJson(value);
}

QCoro::Task<> saveScanTicketTypes(QString appId, QString eventId, QStringList types)
{
    QJsonObject platforms = getKey(SCAN_FILTERS_FILE, "ticketTypes").toObject();
    QJsonObject events = platforms.value(appId).toObject();
    if (types.isEmpty())
        events.remove(eventId);
    else
        events.insert(eventId, QJsonArray::fromStringList(types));
    if (events.isEmpty())
        platforms.remove(appId);
    else
        platforms.insert(appId, events);
    const QJsonValue value = platforms;
    co_await setKey(SCAN_FILTERS_FILE, "ticketTypes", value, textOrder());
}

QCoro::Task<QStringList> loadScanTicketTypes(QString appId, QString eventId)
{
    const QJsonArray stored
        = getKey(SCAN_FILTERS_FILE, "ticketTypes").toObject().value(appId).toObject().value(eventId).toArray();
    QStringList types;
    for (const QJsonValue &type : stored)
        if (type.isString() && !type.toString().trimmed().isEmpty() && !types.contains(type.toString().trimmed()))
            types.append(type.toString().trimmed());
    co_return types;
}

void waitForStoreWrites()
{
    writerPool().waitForDone();
}

} // namespace lumbra::storage
