#pragma once

namespace lumbra::app {

// Gives every window the application icon and names the desktop entry the windows belong to, so
// that docks and task switchers show the installed entry's name and icon. Call once the
// application object exists.
void applyDesktopIdentity();

} // namespace lumbra::app
