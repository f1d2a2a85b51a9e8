#include "shell/common/settings.h"

#include <cstdlib>

#include "host/dispatch/host.h"
#include "shell/common/update_signature.h"

namespace Kestrune::Shell {
namespace {

// Searching backwards from position 0 can match at the start only, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool acceptableServiceUrl(const std::string& url) {
    if (startsWith(url, "https://")) return url.size() > 8;
    for (const std::string_view local : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/"}) {
        if (startsWith(url, local)) return true;
    }
    return false;
}

ShellSettings readSettings(const EnvironmentLookup& environment, std::vector<std::string>& errors) {
    auto get = [&](const char* name) {
        const char* value = environment(name);
        return std::string(value != nullptr ? value : "");
    };
    ShellSettings s;
    s.updateFeedUrl = get("KESTRUNE_UPDATE_FEED_URL");
    s.updatePublicKey = get("KESTRUNE_UPDATE_PUBLIC_KEY");
    s.crashEndpoint = get("KESTRUNE_CRASH_ENDPOINT");
    if (!s.updateFeedUrl.empty()) {
        if (!acceptableServiceUrl(s.updateFeedUrl)) {
            errors.push_back("KESTRUNE_UPDATE_FEED_URL: '" + s.updateFeedUrl + "' is not an https URL");
        }
        if (s.updatePublicKey.empty()) {
            errors.emplace_back("KESTRUNE_UPDATE_FEED_URL is set but KESTRUNE_UPDATE_PUBLIC_KEY is not: updates cannot be verified");
        }
    }
    if (!s.updatePublicKey.empty()) {
        std::string why;
        if (!parsePublicKey(s.updatePublicKey, why)) errors.push_back("KESTRUNE_UPDATE_PUBLIC_KEY: " + why);
    }
    if (!s.crashEndpoint.empty() && !acceptableServiceUrl(s.crashEndpoint)) {
        errors.push_back("KESTRUNE_CRASH_ENDPOINT: '" + s.crashEndpoint + "' is not an https URL");
    }
    if (const std::string problem = Host::kernelTargetProblem(environment("KESTRUNE_TARGET")); !problem.empty()) {
        errors.push_back("KESTRUNE_TARGET: " + problem);
    }
    return s;
}

ShellSettings readSettingsFromEnvironment(std::vector<std::string>& errors) {
    return readSettings([](const char* name) { return std::getenv(name); }, errors);
}

}  // namespace Kestrune::Shell
