// kestrune: the desktop application (one window showing the interface), or browser mode with
// --serve for a machine without a display or a remote user.
//
// Exit status: 0 normal end (also after Ctrl-C in browser mode, and for a second desktop launch
// that handed over to the running one), 1 browser mode could not start, 2 usage error or bad
// settings, 101 the desktop application context could not be built (no display, ...).
#include <iostream>
#include <string>
#include <vector>

#include "shell/app/launch_options.h"
#include "shell/common/app_identity.h"
#include "shell/common/assets.h"
#include "shell/common/settings.h"
#include "shell/desktop/desktop_app.h"
#include "shell/http/serve_mode.h"

int main(int argc, char** argv) {
    std::string error;
    const auto options = Kestrune::Shell::parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "kestrune: " << error << "\n\n" << Kestrune::Shell::kLaunchUsage;
        return 2;
    }
    switch (options->mode) {
        case Kestrune::Shell::LaunchMode::Help:
            std::cout << Kestrune::Shell::kLaunchUsage;
            return 0;
        case Kestrune::Shell::LaunchMode::Version:
            std::cout << Kestrune::Shell::kProductName << ' ' << Kestrune::Shell::kVersion << '\n';
            return 0;
        case Kestrune::Shell::LaunchMode::Serve:
        case Kestrune::Shell::LaunchMode::Desktop:
            break;
    }
    if (options->mode == Kestrune::Shell::LaunchMode::Serve) {
        std::vector<std::string> settingErrors;
        const Kestrune::Shell::ShellSettings settings = Kestrune::Shell::readSettingsFromEnvironment(settingErrors);
        if (!settingErrors.empty()) {
            for (const auto& e : settingErrors) std::cerr << "kestrune: " << e << '\n';
            return 2;
        }
        return Kestrune::Shell::runBrowserMode(options->serve, settings, Kestrune::Shell::embeddedAssets());
    }
    return Kestrune::Shell::runDesktop(Kestrune::Shell::embeddedAssets(), argv);
}
