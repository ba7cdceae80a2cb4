#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QPalette>
#include <QVariant>

#include <optional>

namespace lumbra::ui {

// The desktop's light or dark preference as the desktop portal states it
// (org.freedesktop.appearance color-scheme: 0 none, 1 dark, 2 light).
enum class ColorScheme { NoPreference, Dark, Light };

// The value of a portal Read or ReadOne reply (a number, possibly wrapped in one or two D-Bus
// variants); nothing when it is not one of the three.
std::optional<ColorScheme> colorSchemeFromPortal(const QVariant &value);
// Dark when the portal says so; without a preference, when the desktop's palette is dark.
bool prefersDark(ColorScheme scheme, const QPalette &desktopPalette);

// Asks the desktop portal once, without blocking (a short time-out), and follows its changes. Until
// and unless a portal answers, the desktop's palette decides.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    // The one the notification areas follow.
    static DesktopAppearance &instance();
    // Starts asking the session bus's portal at once; the answer arrives later.
    explicit DesktopAppearance(QObject *parent = nullptr);

    bool isDark() const { return prefersDark(m_scheme, m_palette); }
    // For tests and the screenshot tool: stop asking and use this preference.
    void setScheme(ColorScheme scheme);

signals:
    void darkChanged(bool dark);

private:
    void ask(bool readOne);
    void apply(ColorScheme scheme);
    Q_SLOT void settingChanged(const QDBusMessage &message);

    ColorScheme m_scheme = ColorScheme::NoPreference;
    QPalette m_palette;
    bool m_fixed = false;
};

} // namespace lumbra::ui
