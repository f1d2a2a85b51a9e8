#include "shell/common/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Kestrune::Shell {
namespace {

// A Base64 key line: "Ed", an 8-byte key id and a 32-byte key.
constexpr const char* kKeyLine = "RWQBAgMEBQYHCAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f";

ShellSettings read(const std::map<std::string, std::string>& env, std::vector<std::string>& errors) {
    return readSettings(
        [&](const char* name) -> const char* {
            const auto it = env.find(name);
            // Null stands for an unset variable, as with getenv. The pointer refers to the string
            // in env, which outlives the call.
            return it == env.end() ? nullptr : it->second.c_str();
        },
        errors);
}

TEST(ReadSettings, NothingConfiguredByDefault) {
    std::vector<std::string> errors;
    const ShellSettings s = read({}, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(s.updateFeedUrl.empty());
    EXPECT_TRUE(s.crashEndpoint.empty());
}

TEST(ReadSettings, AcceptsAndRefuses) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string errorPart;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"feed with key",
         {{"KESTRUNE_UPDATE_FEED_URL", "https://updates.example/feed.json"}, {"KESTRUNE_UPDATE_PUBLIC_KEY", kKeyLine}},
         ""},
        {"crash endpoint", {{"KESTRUNE_CRASH_ENDPOINT", "https://reports.example/api"}}, ""},
        {"local http endpoint", {{"KESTRUNE_CRASH_ENDPOINT", "http://127.0.0.1:9000/r"}}, ""},
        {"feed without key",
         {{"KESTRUNE_UPDATE_FEED_URL", "https://updates.example/feed.json"}},
         "KESTRUNE_UPDATE_PUBLIC_KEY is not"},
        {"plain http feed",
         {{"KESTRUNE_UPDATE_FEED_URL", "http://updates.example/f"}, {"KESTRUNE_UPDATE_PUBLIC_KEY", kKeyLine}},
         "KESTRUNE_UPDATE_FEED_URL"},
        {"bad key",
         {{"KESTRUNE_UPDATE_FEED_URL", "https://u.example/f"}, {"KESTRUNE_UPDATE_PUBLIC_KEY", "not-a-key"}},
         "KESTRUNE_UPDATE_PUBLIC_KEY"},
        {"crash endpoint not a URL", {{"KESTRUNE_CRASH_ENDPOINT", "reports.example"}}, "KESTRUNE_CRASH_ENDPOINT"},
        {"localhost look-alike",
         {{"KESTRUNE_CRASH_ENDPOINT", "http://localhost.evil.example/r"}},
         "KESTRUNE_CRASH_ENDPOINT"},
        // Every machine runs the one-lane kernels; an empty value leaves the run-time choice.
        {"kernel target", {{"KESTRUNE_TARGET", "scalar"}}, ""},
        {"kernel target in capitals", {{"KESTRUNE_TARGET", "SCALAR"}}, ""},
        {"empty kernel target", {{"KESTRUNE_TARGET", ""}}, ""},
        {"unknown kernel target", {{"KESTRUNE_TARGET", "avx7"}}, "KESTRUNE_TARGET: 'avx7' is not a kernel target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> errors;
        read(c.env, errors);
        if (c.errorPart.empty()) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.errorPart), std::string::npos) << errors[0];
        }
    }
}

}  // namespace
}  // namespace Kestrune::Shell
