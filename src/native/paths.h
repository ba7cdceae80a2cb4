#pragma once

#include <QString>
#include <optional>

// Per-user locations, read from the environment at every call (the native side keeps no state).
namespace lumbra::paths {

// $XDG_DATA_HOME/com.corvanta.lumbra (when absolute), else $HOME/.local/share/com.corvanta.lumbra: the settings stores.
QString appDataDir();
// $XDG_CONFIG_HOME/com.corvanta.lumbra (when absolute), else $HOME/.config/com.corvanta.lumbra: the cache database.
QString appConfigDir();
// $TMPDIR, else /tmp: short-lived badge PDFs.
QString tempDir();
// $HOME, else $USERPROFILE; none when neither is set to a non-empty value.
std::optional<QString> homeDir();

} // namespace lumbra::paths
