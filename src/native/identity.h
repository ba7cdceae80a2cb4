/*
 * Holds the fixed names and the version that identify the program, as compile-time constants.
 */
#pragma once

#include <QLatin1StringView>

namespace lumbra::identity {

inline constexpr QLatin1StringView productName("Meridel Lumbra");
inline constexpr QLatin1StringView applicationId("com.corvanta.lumbra");
inline constexpr QLatin1StringView version("0.6.0");
inline constexpr QLatin1StringView mainWindowName("main");

} // namespace lumbra::identity
