/*
 * Follows the desktop's light or dark preference through the portal on the session bus. The
 * constructor subscribes to changes and then sends one asynchronous question; the reply and later
 * signals are both decoded by colorSchemeFromPortal and passed to apply, which stores the scheme
 * and announces a change of darkness. setScheme takes the same last step but sets m_fixed, after
 * which portal values are dropped.
 */
#include "ui/widgets/colorscheme.h"

#include "ui/style/theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace lumbra::ui {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SETTINGS_INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");
const QString APPEARANCE = QStringLiteral("org.freedesktop.appearance");
const QString COLOR_SCHEME = QStringLiteral("color-scheme");
// A portal that has not answered by then is taken as absent; start-up never waits for it.
constexpr int PORTAL_TIMEOUT_MS = 400;

} // namespace

std::optional<ColorScheme> colorSchemeFromPortal(const QVariant &value)
{
    QVariant v = value;
    // Peels at most three variant layers. A Read reply of 1 arrives as variant(variant(1)): two
    // rounds leave the bare number, and the switch below gives Dark.
    for (int depth = 0;
         depth < 3 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    const QMetaType type = v.metaType();
    // Checked before toUInt, which would turn a text "1" into a number and a failed conversion
    // into 0, read as NoPreference.
    if (type != QMetaType::fromType<uint>() && type != QMetaType::fromType<int>())
        return std::nullopt;
    switch (v.toUInt()) {
    case 0:
        return ColorScheme::NoPreference;
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return std::nullopt;
    }
}

bool prefersDark(ColorScheme scheme, const QPalette &desktopPalette)
{
    if (scheme != ColorScheme::NoPreference)
        return scheme == ColorScheme::Dark;
    // A window of lightness 40 behind text of 230 counts as dark; equal values count as light.
    return desktopPalette.color(QPalette::Window).lightness() < desktopPalette.color(QPalette::WindowText).lightness();
}

DesktopAppearance &DesktopAppearance::instance()
{
    // Held by pointer and never deleted, so its destructor does not run among the static ones at
    // exit.
    static DesktopAppearance *appearance = new DesktopAppearance;
    return *appearance;
}

DesktopAppearance::DesktopAppearance(QObject *parent) : QObject(parent), m_palette(desktopPalette())
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before asking, so that a change made while the question is under way is not
    // missed.
    bus.connect(PORTAL_SERVICE, PORTAL_PATH, SETTINGS_INTERFACE, QStringLiteral("SettingChanged"), this,
        SLOT(settingChanged(QDBusMessage)));
    ask(true);
}

void DesktopAppearance::ask(bool readOne)
{
    // ReadOne is the current call; portals before version 2 only know Read, which wraps the value once more.
    QDBusMessage call = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, PORTAL_PATH, SETTINGS_INTERFACE, readOne ? QStringLiteral("ReadOne") : QStringLiteral("Read"));
    call << APPEARANCE << COLOR_SCHEME;
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, PORTAL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, readOne] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            // Only an unknown ReadOne leads to a second try, which passes false and so cannot
            // repeat. After other errors, a time-out included, the scheme stays as it was.
            if (readOne && reply.error().type() == QDBusError::UnknownMethod)
                ask(false);
            return;
        }
        if (const auto scheme = colorSchemeFromPortal(QVariant::fromValue(reply.value())); scheme && !m_fixed)
            apply(*scheme);
    });
}

void DesktopAppearance::settingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (m_fixed || args.size() != 3 || args[0].toString() != APPEARANCE || args[1].toString() != COLOR_SCHEME)
        return;
    if (const auto scheme = colorSchemeFromPortal(args[2]))
        apply(*scheme);
}

void DesktopAppearance::setScheme(ColorScheme scheme)
{
    // A reply still on its way finds this set and is dropped.
    m_fixed = true;
    apply(scheme);
}

void DesktopAppearance::apply(ColorScheme scheme)
{
    // Darkness is compared, not the scheme: going from NoPreference on a dark palette to Dark
    // emits nothing.
    const bool wasDark = isDark();
    m_scheme = scheme;
    if (isDark() != wasDark)
        emit darkChanged(isDark());
}

} // namespace lumbra::ui
