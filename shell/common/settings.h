// The deployment settings of the shells, read from environment variables (there is no settings
// file): where updates and crash reports go. None is set by default, so no update is offered
// and crash reports only go to standard error.
//
//   KESTRUNE_UPDATE_FEED_URL    https URL of the update feed (JSON: version, notes, url, signature)
//   KESTRUNE_UPDATE_PUBLIC_KEY  the signing public key: the key line (56 Base64 characters) or
//                               the whole public-key file as Base64 (152 characters)
//   KESTRUNE_CRASH_ENDPOINT     https URL that receives crash reports as JSON POSTs
//   KESTRUNE_TARGET             the vector kernels' instruction set, forced for measurements
//                               (avx512, avx2, sse4, ssse3, scalar); checked here, applied by
//                               the engine
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Kestrune::Shell {

struct ShellSettings {
    std::string updateFeedUrl;    // empty: no updater
    std::string updatePublicKey;  // set whenever updateFeedUrl is
    std::string crashEndpoint;    // empty: reports go to standard error only
};

// Answers the value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Reads the settings. Each problem is appended to errors naming the variable (a URL that is not
// https — plain http is accepted for localhost and 127.0.0.1 only —, a feed without a public key,
// a key that does not parse, a kernel target this build or processor lacks); the returned
// settings then must not be used.
ShellSettings readSettings(const EnvironmentLookup& environment, std::vector<std::string>& errors);

// readSettings over the process environment.
ShellSettings readSettingsFromEnvironment(std::vector<std::string>& errors);

// Whether url is https://..., or http:// to localhost / 127.0.0.1.
bool acceptableServiceUrl(const std::string& url);

}  // namespace Kestrune::Shell
