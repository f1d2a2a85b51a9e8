#include "host/protocol/starting_params.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "engine/cards/canonical_hands.h"
#include "engine/spot/post_flop_starting_game_state.h"
#include "host/protocol/default_spot.h"
#include "host/protocol/validation.h"

namespace Kestrune::Host {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Going through text turns the ordered_json of toJson into a plain json, the type the edits take.
// A plain json keeps object members sorted by name, so text dumped from it is not in payload
// order. Each call builds a fresh value that a case may change freely.
json defaultJson() { return json::parse(toJson(defaultStartingParams()).dump()); }

// Parses and validates; answers every message.
std::vector<std::string> problems(const std::string& text) {
    IPostFlopStartingParameters p;
    std::vector<std::string> errors;
    // Reading errors end the work here, so validation messages appear only for a payload that was
    // read completely. A test that expects several messages at once must therefore take them all
    // from the same stage.
    if (!parseStartingParams(text, p, errors)) return errors;
    return validationProblems(p);
}

TEST(StartingParams, JsonRoundTripsAndKeepsMemberOrder) {
    const auto params = defaultStartingParams();
    const auto j = toJson(params);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // The positions follow from the layout: 8 scalars at 0-7, board at 8, oopRange at 9, nine OOP
    // street members at 10-18, ipRange at 19, nine IP street members at 20-28 and
    // compressedStorage at 29, 30 in all. Adding or moving a member shifts the indexes below.
    ASSERT_EQ(keys.size(), 30u);
    EXPECT_EQ(keys.front(), "startingPot");
    EXPECT_EQ(keys[8], "board");
    EXPECT_EQ(keys[9], "oopRange");
    EXPECT_EQ(keys[10], "oopFlopBets");
    EXPECT_EQ(keys[19], "ipRange");
    EXPECT_EQ(keys[28], "ipRiverAllIn");
    EXPECT_EQ(keys.back(), "compressedStorage");

    for (const bool compressed : {false, true}) {
        auto sent = params;
        sent.compressedStorage = compressed;
        IPostFlopStartingParameters back;
        std::vector<std::string> errors;
        ASSERT_TRUE(parseStartingParams(toJson(sent).dump(), back, errors)) << ::testing::PrintToString(errors);
        // The defaulted comparison is exact for doubles too, so this also requires that weights
        // and sizes survive being printed and parsed without losing a bit.
        EXPECT_EQ(back, sent);
    }
}

TEST(StartingParams, CompressedStorageIsAnOptionalBoolean) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        bool expected;        // the member read, when accepted
        const char* message;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"absent: payloads written before it mean float storage", [](json& j) { j.erase("compressedStorage"); }, false,
         nullptr},
        {"true", [](json& j) { j["compressedStorage"] = true; }, true, nullptr},
        {"false", [](json& j) { j["compressedStorage"] = false; }, false, nullptr},
        {"a string", [](json& j) { j["compressedStorage"] = "yes"; }, false,
         "compressedStorage: expected true or false, got \"yes\""},
        {"a number", [](json& j) { j["compressedStorage"] = 1; }, false,
         "compressedStorage: expected true or false, got 1"},
        {"null", [](json& j) { j["compressedStorage"] = nullptr; }, false,
         "compressedStorage: expected true or false, got null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = defaultJson();
        c.edit(j);
        IPostFlopStartingParameters p;
        // Start from the opposite of the expected value, so the check passes only if the reader
        // assigned the member. This matters most for the absent case, which must set false and not
        // merely leave the field alone.
        p.compressedStorage = !c.expected;
        std::vector<std::string> errors;
        const bool ok = parseStartingParams(j.dump(), p, errors);
        if (c.message == nullptr) {
            ASSERT_TRUE(ok) << ::testing::PrintToString(errors);
            EXPECT_EQ(p.compressedStorage, c.expected);
            EXPECT_TRUE(validationProblems(p).empty());
        } else {
            EXPECT_FALSE(ok);
            // ElementsAre demands exactly this one message with its full text, so a second
            // complaint about the same member would fail the case.
            EXPECT_THAT(errors, ::testing::ElementsAre(c.message));
        }
    }
}

TEST(StartingParams, NodeLocksAreAnOptionalListReadStrictly) {
    const json lock = {
        {"path", {0, 1}},
        {"set",
         {{{"hands", "all"}, {"frequencies", {0, 1, 0}}}, {{"hands", "AA,KK,AKs,AhKd"}, {"frequencies", {1, 0, 0}}}}}};
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* message;  // nullptr: accepted
    };
    const std::vector<Case> cases = {
        {"absent: no lock", [](json&) {}, nullptr},
        {"an empty list", [](json& j) { j["nodeLocks"] = json::array(); }, nullptr},
        {"two locks",
         [&](json& j) {
             j["nodeLocks"] = {lock,
                               {{"path", json::array()}, {"set", {{{"hands", "QQ+"}, {"frequencies", {0.25, 0.75}}}}}}};
         },
         nullptr},
        {"not a list", [](json& j) { j["nodeLocks"] = json::object(); }, "nodeLocks: expected an array, got {}"},
        {"a lock that is not an object", [](json& j) { j["nodeLocks"] = {7}; },
         "nodeLocks[0]: expected an object {\"path\", \"set\"}, got 7"},
        {"a member no lock has",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["node"] = 1;
         },
         "nodeLocks[0].node: unknown member"},
        {"no path",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0].erase("path");
         },
         "nodeLocks[0].path: missing member"},
        {"a negative step",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["path"] = {0, -1};
         },
         "nodeLocks[0].path[1]: must not be negative, got -1"},
        {"hands that are not text",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["set"][0]["hands"] = 3;
         },
         "nodeLocks[0].set[0].hands: expected \"all\" or range text, got 3"},
        {"unreadable hands",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["set"][1]["hands"] = "AA,AKx";
         },
         "nodeLocks[0].set[1].hands: \"AKx\" is not a starting hand, combination, run or \"+\" form"},
        {"a frequency that is not a number",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["set"][0]["frequencies"][2] = "0";
         },
         "nodeLocks[0].set[0].frequencies[2]: expected a number, got \"0\""},
        {"frequencies that do not sum to 1",
         [&](json& j) {
             j["nodeLocks"] = {lock};
             j["nodeLocks"][0]["set"][0]["frequencies"] = {0.5, 0.25, 0.2};
         },
         "nodeLocks[0].set[0].frequencies: must sum to 1, they sum to 0.95"},
        {"a path locked twice",
         [&](json& j) {
             j["nodeLocks"] = {lock, lock};
         },
         "nodeLocks[1].path: [0, 1] is locked already by nodeLocks[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = defaultJson();
        c.edit(j);
        const std::vector<std::string> found = problems(j.dump());
        if (c.message == nullptr) {
            EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
            IPostFlopStartingParameters p;
            std::vector<std::string> errors;
            ASSERT_TRUE(parseStartingParams(j.dump(), p, errors));
            // Written back as read; a payload without locks has no member for them.
            const json written = json::parse(toJson(p).dump());
            EXPECT_EQ(written.contains("nodeLocks"), !p.nodeLocks.empty());
            if (!p.nodeLocks.empty()) {
                EXPECT_EQ(written["nodeLocks"], j["nodeLocks"]);
            }
        } else {
            EXPECT_THAT(found, ::testing::ElementsAre(c.message));
        }
    }
}

// The payload cases below rely on this: each edits the default spot, and an accepted case expects
// no message at all.
TEST(StartingParams, DefaultSpotIsValid) { EXPECT_TRUE(validate_starting_params(defaultStartingParams())); }

struct PayloadCase {
    const char* name;
    // Changes the default payload in place, before it is turned into text.
    std::function<void(json&)> edit;
    const char* message;  // nullptr: the payload is accepted
};

// The table mixes two stages that share one message list. Card 300 does not fit a byte and is
// stopped while reading, whereas card 53 fits, is read, and is refused by validation as outside
// 1-52.
TEST(StartingParams, GoodAndBadPayloads) {
    // The default board has five cards, a river spot, where the flop lists are not checked for
    // usable sizes. Cutting it to three cards brings the flop lists under the check.
    const auto flop = [](json& j) { j["board"] = {52, 40, 34}; };
    const std::vector<PayloadCase> cases = {
        {"default", [](json&) {}, nullptr},
        {"members in another order",
         [](json& j) {
             json r = json::object();
             for (auto it = j.rbegin(); it != j.rend(); ++it) r[it.key()] = *it;
             j = r;
         },
         nullptr},
        {"a misspelt member is not taken for an absent one",
         [](json& j) {
             // Removing the real member first makes the point: its absence alone is legal and
             // means false, so only the unknown-member check can reveal the misspelling.
             j.erase("compressedStorage");
             j["compresedStorage"] = true;
         },
         "compresedStorage: unknown member"},
        {"an unknown member in a bet", [](json& j) { j["oopRiverBets"][0]["size"] = 0.5; },
         "oopRiverBets[0].size: unknown member"},
        {"an unknown member's name stays on one line", [](json& j) { j["bad\nname"] = 1; },
         "\"bad\\nname\": unknown member"},
        {"missing member", [](json& j) { j.erase("rake"); }, "rake: missing member"},
        {"wrong type", [](json& j) { j["startingPot"] = "25"; }, "startingPot: expected a whole number"},
        {"negative unsigned", [](json& j) { j["effectiveStack"] = -5; }, "effectiveStack: must not be negative"},
        {"fractional unsigned", [](json& j) { j["rakeCap"] = 2.5; }, "rakeCap: must be a whole number"},
        {"stack beyond the engine's limit", [](json& j) { j["effectiveStack"] = std::uint64_t{1} << 63; },
         "effectiveStack: must be at most 4294967295 chips, got 9223372036854775808"},
        {"pot beyond the engine's limit", [](json& j) { j["startingPot"] = kMaxChips + 1; },
         "startingPot: must be at most 4294967295 chips, got 4294967296"},
        {"pot and stack at the limit", [](json& j) { j["startingPot"] = j["effectiveStack"] = kMaxChips; }, nullptr},
        {"whole float for unsigned", [](json& j) { j["maxNumberOfActions"] = 3.0; }, nullptr},
        {"bool not boolean", [](json& j) { j["oopFlopAllIn"] = 1; }, "oopFlopAllIn: expected true or false"},
        {"not an object", [](json& j) { j = json::array(); }, "payload: expected a JSON object"},
        {"bet without betType",
         [](json& j) {
             // In these nested braces the innermost pair is a member, the next level an object and
             // the outermost an array, giving [{"value":0.5}].
             j["ipTurnBets"] = {{{"value", 0.5}}};
         },
         "ipTurnBets[0].betType: missing member"},
        {"board too short",
         [](json& j) {
             j["board"] = {52, 40};
         },
         "board: expected 3 to 5 cards, got 2"},
        {"board card 53", [](json& j) { j["board"][1] = 53; }, "board[1]: 53 is not a card (1-52)"},
        {"board card 0", [](json& j) { j["board"][0] = 0; }, "board[0]: 0 is not a card (1-52)"},
        {"board card not a byte", [](json& j) { j["board"][0] = 300; }, "board[0]: must be at most 255"},
        {"duplicate board card", [](json& j) { j["board"][4] = 52; }, "board[4]: Ah is already board[0]"},
        {"1325 weights", [](json& j) { j["oopRange"].erase(0); }, "oopRange: expected 1326 weights, got 1325"},
        {"weight above 1", [](json& j) { j["ipRange"][3] = 1.0001; }, "ipRange[3]: weight 1.0001 is outside [0, 1]"},
        {"negative weight", [](json& j) { j["ipRange"][3] = -0.5; }, "ipRange[3]: weight -0.5 is outside [0, 1]"},
        {"weights 0 and 1 pass",
         [](json& j) {
             // Whole JSON numbers are accepted for members of type double, and both ends of the
             // range [0, 1] are allowed.
             j["ipRange"][0] = 0;
             j["ipRange"][1] = 1;
         },
         nullptr},
        {"all weights 0", [](json& j) { j["oopRange"] = std::vector<double>(1326, 0.0); },
         "oopRange: every weight is 0"},
        {"range blocked by the board",
         [](json& j) {
             // 1326 is the number of two-card hands, 52 * 51 / 2, one weight for each.
             std::vector<double> w(1326, 0.0);
             w[canonicalIndex(aceHearts, jackHearts)] = 1.0;  // both cards on the board
             j["oopRange"] = w;
         },
         "oopRange: the board blocks the whole range"},
        {"ranges that cannot meet",
         [](json& j) {
             std::vector<double> oop(1326, 0.0), ip(1326, 0.0);
             // The only OOP hand is Ac Kd. One IP hand shares its ace and the other its king, so
             // every pairing would need the same card twice, although each range has a weighted
             // hand of its own.
             oop[canonicalIndex(aceClubs, kingDiamonds)] = 1.0;
             ip[canonicalIndex(aceClubs, kingSpades)] = 1.0;
             ip[canonicalIndex(kingDiamonds, twoClubs)] = 1.0;
             j["oopRange"] = oop;
             j["ipRange"] = ip;
         },
         "ipRange: no hand of it can meet an oopRange hand"},
        {"range of weights below 0.01 only", [](json& j) { j["ipRange"] = std::vector<double>(1326, 0.005); },
         "ipRange: the board blocks the whole range"},
        {"river spot: empty flop list passes", [](json& j) { j["oopFlopBets"] = json::array(); }, nullptr},
        {"flop spot: empty flop list fails",
         [&](json& j) {
             flop(j);
             j["oopFlopBets"] = json::array();
         },
         "oopFlopBets: needs at least one size greater than 0"},
        {"turn spot: flop lists unchecked, turn lists checked",
         [](json& j) {
             j["board"] = {52, 40, 34, 26};
             j["ipFlopRaises"] = {{{"value", 0}, {"betType", 0}}};
             j["ipTurnRaises"] = json::array();
         },
         "ipTurnRaises: needs at least one size greater than 0"},
        {"flop spot: a size of 0 beside a real one",
         [&](json& j) {
             flop(j);
             // The 0.5 satisfies the rule of at least one size above 0, yet the second entry is
             // still refused by its own index: each size must hold up by itself.
             j["oopFlopBets"] = {{{"value", 0.5}, {"betType", 0}}, {{"value", 0}, {"betType", 0}}};
         },
         "oopFlopBets[1]: must be greater than 0"},
        {"a negative size", [](json& j) { j["ipRiverRaises"][0]["value"] = -0.25; },
         "ipRiverRaises[0]: must be greater than 0"},
        {"a size of 0 whatever its type",
         [](json& j) {
             // The value itself is tested, not just the size it converts to. By the arithmetic of
             // the ParseBets test, a multiplier of 0 would give |(-100 - 100) / 300| = 2/3, which
             // is above 0.
             j["ipRiverBets"] = {{{"value", 0}, {"betType", 1}}};
         },
         "ipRiverBets[0]: must be greater than 0"},
        {"a multiplier that gives a size of 0",
         [](json& j) {
             // Here the value is positive but the converted size is not: |(100 - 100) / 300| = 0.
             j["oopRiverRaises"] = {{{"value", 2}, {"betType", 1}}};
         },
         "oopRiverRaises[0]: the multiplier 2.0 gives a size of 0"},
        {"river spot: a size of 0 on a street already dealt passes",
         [](json& j) {
             j["oopTurnBets"] = {{{"value", 0}, {"betType", 0}}};
         },
         nullptr},
        {"zero pot", [](json& j) { j["startingPot"] = 0; }, "startingPot: must be greater than 0"},
        {"zero stack", [](json& j) { j["effectiveStack"] = 0; }, "effectiveStack: must be greater than 0"},
        {"negative rake", [](json& j) { j["rake"] = -0.01; }, "rake: must not be negative"},
        {"rake and merging 0 pass",
         [](json& j) {
             j["rake"] = 0;
             j["mergingThreshold"] = 0;
         },
         nullptr},
        {"negative all-in threshold", [](json& j) { j["allInThreshold"] = -1; },
         "allInThreshold: must not be negative"},
        {"negative merging threshold", [](json& j) { j["mergingThreshold"] = -0.1; },
         "mergingThreshold: must not be negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json j = defaultJson();
        c.edit(j);
        const auto found = problems(j.dump());
        if (c.message == nullptr) {
            EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
        } else {
            // The expected text may be part of a message, and other messages may stand beside it,
            // since one edit can break more than one rule.
            EXPECT_THAT(found, ::testing::Contains(HasSubstr(c.message)));
        }
    }
}

TEST(StartingParams, TextErrorsAreReported) {
    EXPECT_THAT(problems("{not json"), ::testing::ElementsAre(HasSubstr("payload: not valid JSON")));
    std::string text = defaultJson().dump();
    // A json object cannot hold the same name twice, so the duplicate has to be made in the text.
    // Position 1 is just after the opening brace, and the original rake member follows later.
    text.insert(1, "\"rake\":0.5,");
    EXPECT_THAT(problems(text), ::testing::Contains("rake: member appears more than once"));
}

// A value nested depth levels deep, built without recursion: [[[...1...]]].
json nested(std::size_t depth) {
    json v = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        json outer = json::array();
        // Moving keeps each step cheap. Copying would walk all the levels built so far,
        // recursively, and could exhaust the stack at 100000 levels.
        outer.push_back(std::move(v));
        v = std::move(outer);
    }
    return v;
}

TEST(JsonInput, NestingBeyondTheLimitIsRefusedBeforeParsing) {
    const auto brackets = [](std::size_t n, char open, char close) {
        return std::string(n, open) + std::string(n, close);
    };
    std::string deepObject;
    // Each opening is 5 characters long, so the 65th brace stands at byte 64 * 5 = 320, the
    // position the error must name.
    for (int i = 0; i < 65; ++i) deepObject += "{\"a\":";
    deepObject.append("1").append(65, '}');
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // nullptr: accepted
    };
    // The reported byte is the zero-based offset of the bracket that opens level 65. The unclosed
    // text shows that the depth answer comes before any complaint about missing brackets.
    const Case cases[] = {
        {"64 levels", brackets(64, '[', ']'), nullptr},
        {"65 levels", brackets(65, '[', ']'), "nested deeper than 64 levels (at byte 64)"},
        {"100000 levels, never closed", std::string(100000, '['), "nested deeper than 64 levels (at byte 64)"},
        {"65 levels of objects", deepObject, "nested deeper than 64 levels (at byte 320)"},
        {"brackets inside a string do not count", std::string("\"").append(1000, '[').append("\""), nullptr},
        {"an escaped quote does not end the string", std::string("[\"\\\"").append(1000, '{').append("\"]"), nullptr},
        {"a number beyond a double", "[1e999]", "not valid JSON"},
        {"not JSON", "{not json", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recognisable starting value shows that a refused text leaves the output unchanged.
        json out = "untouched";
        std::string error;
        const bool ok = readJsonText(c.text, out, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, "untouched");
            // rfind with position 0 tests only whether the line starts with the expected text, so
            // the detail after "not valid JSON" is left open.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
    // Through the payload reader, the problem is named as the payload's.
    EXPECT_THAT(problems(std::string(100000, '[')),
                ::testing::ElementsAre("payload: nested deeper than 64 levels (at byte 64)"));
}

TEST(JsonInput, ErrorLinesStayShortWhateverTheInput) {
    std::string longToken(1 << 20, 'a');  // a string never closed
    longToken.front() = '"';
    std::string longBad(1 << 20, '7');    // a long number, then junk
    longBad.front() = '[';
    longBad.append("x]");
    std::string binary = "{\"a\":\x01\xff\xfe";
    binary.append(500, '\x80');
    // Pointers avoid copying the megabyte strings into the list.
    for (const std::string* text : {&longToken, &longBad, &binary}) {
        json out;
        std::string error;
        EXPECT_FALSE(readJsonText(*text, out, error));
        EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
        EXPECT_EQ(error.rfind("not valid JSON (", 0), 0u);
        // Printable ASCII only, which also rules out line breaks. Bytes of 0x80 and above fail
        // whether char is signed (negative) or unsigned (too large).
        for (const char c : error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c);
    }
}

TEST(JsonInput, DescriptionsAreExactWhenShortAndCutOtherwise) {
    json bigArray = json::array();
    for (int i = 0; i < 1000000; ++i) bigArray.push_back(i);
    struct Case {
        const char* name;
        json value;
        std::string expected;
    };
    // A plain array builds each case in place. A std::vector filled from a braced list would copy
    // the values, and copying the 100000-level one recurses once per level. In the cut texts the
    // dots count towards the limit: a quote, 36 letters and 3 dots make 40.
    Case cases[] = {
        {"number", 1.5, "1.5"},
        {"short array", json::array({1, 2}), "[1,2]"},
        {"short object", json{{"a", json::array({true})}}, "{\"a\":[true]}"},
        {"empty containers", json::array({json::object(), json::array()}), "[{},[]]"},
        {"exactly 40 characters", std::string(38, 'x'), std::string("\"").append(38, 'x').append("\"")},
        {"long string", std::string(1 << 20, 'y'), std::string("\"").append(36, 'y').append("...")},
        {"long array", std::move(bigArray), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1..."},
        {"100000 levels", nested(100000), std::string(37, '[').append("...")},
        {"invalid UTF-8 in a string", std::string("\xff"), "\"\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describeJson(c.value), c.expected);
    }
    // With a limit of 5, two characters of the text remain beside the three dots.
    EXPECT_EQ(describeJson(json::array({1, 2, 3}), 5), "[1...");
}

TEST(JsonInput, DepthOfValues) {
    EXPECT_FALSE(jsonDeeperThan(json(3), 0));
    EXPECT_TRUE(jsonDeeperThan(json::array(), 0));
    EXPECT_FALSE(jsonDeeperThan(json::array(), 1));
    // The object is level 1, the array in it level 2 and the empty array level 3, so the value is
    // deeper than 2 but not deeper than 3.
    EXPECT_FALSE(jsonDeeperThan(json{{"a", json::array({1, json::array()})}}, 3));
    EXPECT_TRUE(jsonDeeperThan(json{{"a", json::array({1, json::array()})}}, 2));
    EXPECT_FALSE(jsonDeeperThan(nested(64), 64));
    EXPECT_TRUE(jsonDeeperThan(nested(100000), 64));
}

TEST(StartingParams, EveryProblemIsReportedNotOnlyTheFirst) {
    json j = defaultJson();
    j["startingPot"] = 0;
    // 99 fits a byte, so it passes reading and is refused by validation, like the other two. A
    // value such as 300 would stop the work at reading and hide the pot and rake messages.
    j["board"][0] = 99;
    j["rake"] = -1;
    EXPECT_EQ(problems(j.dump()).size(), 3u);
}

TEST(ParseBets, ConvertsMultipliersAndPassesPercentages) {
    // The multiplier 0.03 gives |(-97 - 100) / 300| = 0.65667. Type 7 reads as a percentage, so
    // its 0.0 passes through, where a multiplier would give 2/3. The -0.2 comes back unchanged:
    // the conversion does not refuse negative sizes, validation does.
    const auto sizes = parse_bets({{0.03, 1}, {0.55, 0}, {-0.2, 0}, {0.0, 7}, {3.0, 1}});
    ASSERT_EQ(sizes.size(), 5u);
    EXPECT_NEAR(sizes[0], 0.656666666, 1e-8);
    EXPECT_EQ(sizes[1], 0.55);
    EXPECT_EQ(sizes[2], -0.2);
    EXPECT_EQ(sizes[3], 0.0);
    EXPECT_NEAR(sizes[4], 1.0 / 3.0, 1e-12);  // |(200 - 100) / 300|
}

}  // namespace
}  // namespace Kestrune::Host
