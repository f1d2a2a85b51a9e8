/*
 * Checks parseLaunchOptions from both sides: argument lists that must give a certain mode and
 * server settings, and lists that must be refused. The accepted ones are asserted before the
 * optional is dereferenced. The refused ones run from a table, each matched against a fragment of
 * its message, so the rest of the wording can change freely.
 */
#include "shell/app/launch_options.h"

#include <gtest/gtest.h>

namespace Kestrune::Shell {
namespace {

TEST(ParseLaunchOptions, ModesAndServerOptions) {
    std::string error;
    auto desktop = parseLaunchOptions({}, error);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->mode, LaunchMode::Desktop);

    auto serve = parseLaunchOptions({"--serve"}, error);
    ASSERT_TRUE(serve);
    EXPECT_EQ(serve->mode, LaunchMode::Serve);
    EXPECT_EQ(serve->serve.bindAddress, "127.0.0.1");
    EXPECT_EQ(serve->serve.port, 8765);

    // --port comes before --serve here, which must not matter, and 0 is a valid port at the low
    // end of the range.
    auto custom = parseLaunchOptions({"--port", "0", "--serve", "--bind", "::1"}, error);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->mode, LaunchMode::Serve);
    EXPECT_EQ(custom->serve.port, 0);
    EXPECT_EQ(custom->serve.bindAddress, "::1");

    auto help = parseLaunchOptions({"--serve", "--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->mode, LaunchMode::Help);
}

TEST(ParseLaunchOptions, UsageErrorsNameTheArgument) {
    struct Case {
        std::vector<std::string> args;
        std::string errorPart;
    };
    const std::vector<Case> cases = {
        {{"--serve", "--port"}, "--port needs a value"},
        {{"--serve", "--port", "65536"}, "'65536'"},
        {{"--serve", "--port", "-1"}, "'-1'"},
        {{"--serve", "--port", "80x"}, "'80x'"},
        {{"--serve", "--bind"}, "--bind needs a value"},
        {{"--port", "9000"}, "add --serve"},
        {{"--bind", "0.0.0.0"}, "add --serve"},
        {{"--serve", "--verbose"}, "'--verbose'"},
        {{"serve"}, "'serve'"},
    };
    for (const Case& c : cases) {
        // The last argument labels a failing case, so each case needs at least one argument.
        SCOPED_TRACE(c.args.back());
        std::string error;
        EXPECT_FALSE(parseLaunchOptions(c.args, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace Kestrune::Shell
