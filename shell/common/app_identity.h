// The application's fixed identity, shared by every shell.
#pragma once

#include <string_view>

namespace Kestrune::Shell {

inline constexpr std::string_view kProductName = "Kestrune";
inline constexpr std::string_view kVersion = "4.0.0";
// The crash reporter's release tag: product name and version joined by an at sign.
inline constexpr std::string_view kRelease = "Kestrune@4.0.0";
// The single-instance name on the session bus.
inline constexpr const char* kApplicationId = "com.kestrune.kestrune";

// The platform name the interface uses to pick its title-bar style and the update check.
inline constexpr std::string_view platformName() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

}  // namespace Kestrune::Shell
