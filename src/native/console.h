#pragma once

namespace lumbra::console {

// Debug and info output off for the whole run; warnings and errors pass. A fatal message (for
// example no display to connect to) is written to standard error and ends the process with 101.
void install();

} // namespace lumbra::console
