// Reading kestrune-batch results files: the committed fixture (tests/report_fixture, made by the
// batch tool) against the batch tool's own CSV report of it, and every kind of file refused.
#include "host/reports/results_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/protocol/starting_params.h"

namespace Kestrune::Host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kFixture = fs::path(KESTRUNE_SOURCE_DIR) / "tests" / "report_fixture";

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a CSV file written by Python's csv module (fields quoted when they need it).
std::vector<std::vector<std::string>> readCsv(const fs::path& path) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    const std::string text = contents(path);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// A copy of the fixture's folder (results file and solutions) in a fresh temporary folder.
class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kestrune-report-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::copy(kFixture / "report.sqlite", m_dir / "report.sqlite");
        fs::copy(kFixture / "report-solutions", m_dir / "report-solutions");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path results() const { return m_dir / "report.sqlite"; }

    // A copy of the fixture changed by SQL run on it, read-write, before the test reads it.
    fs::path changed(const std::string& name, const std::string& sql) const {
        const fs::path path = m_dir / name;
        fs::copy_file(results(), path);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n"
                                                                                      << sql;
        sqlite3_free(error);
        sqlite3_close(db);
        return path;
    }

    fs::path written(const std::string& name, const std::string& bytes) const {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
};

std::map<std::string, double> frequencies(const json& actions) {
    std::map<std::string, double> out;
    for (const json& a : actions) out[a["label"].get<std::string>()] = a["frequency"].get<double>();
    return out;
}

TEST_F(ReportFixture, ReadsEveryRowAsTheBatchToolsOwnReportHasIt) {
    const fs::path file = results();
    const std::string before = contents(file);
    const auto modified = fs::last_write_time(file);
    const std::set<fs::path> filesBefore{fs::directory_iterator(m_dir), fs::directory_iterator()};

    const CommandResult opened = open_report(file.string());
    ASSERT_TRUE(opened.ok) << opened.error;
    const json answer = json::parse(opened.value.dump());

    // Only ever read: not a byte, not its time, and nothing written beside it (no journal).
    EXPECT_EQ(contents(file), before);
    EXPECT_EQ(fs::last_write_time(file), modified);
    EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(m_dir), fs::directory_iterator()), filesBefore);

    EXPECT_EQ(answer["path"], file.string());
    EXPECT_EQ(answer["version"], 1);
    EXPECT_EQ(answer["flopSet"], json({{"flops", 6}, {"weight", 80.0}}));
    // The spot as the batch file gives it, in the payload's member order, without a board.
    json batch = json::parse(contents(kFixture / "batch.json"));
    batch["spot"]["board"] = {43u, 40u, 4u};
    IPostFlopStartingParameters spot;
    std::vector<std::string> problems;
    ASSERT_TRUE(fromJson(batch["spot"], spot, problems)) << problemsText(problems);
    nlohmann::ordered_json expected = toJson(spot);
    expected.erase("board");
    EXPECT_EQ(opened.value["spot"], expected);

    const auto csv = readCsv(kFixture / "report.csv");
    ASSERT_GE(csv.size(), 2u);
    const std::vector<std::string>& header = csv[0];
    const json& flops = answer["flops"];
    ASSERT_EQ(flops.size(), csv.size() - 1);
    const std::map<std::string, std::string> members = {
        {"weight", "weight"},   {"iterations", "iterations"}, {"exploitability", "exploitability"},
        {"seconds", "seconds"}, {"peak_rss", "peakRss"},      {"oop_ev", "oopEv"},
        {"ip_ev", "ipEv"},      {"oop_equity", "oopEquity"}};
    for (std::size_t r = 1; r < csv.size(); ++r) {
        const json& row = flops[r - 1];
        SCOPED_TRACE(row["flop"].get<std::string>());
        std::map<std::string, std::map<std::string, double>> actions;
        for (std::size_t c = 0; c < header.size(); ++c) {
            const std::string& name = header[c];
            const std::string& cell = csv[r][c];
            if (name == "flop" || name == "status") {
                EXPECT_EQ(row[name], cell);
            } else if (name == "error") {
                EXPECT_EQ(row["error"], cell.empty() ? json(nullptr) : json(cell));
            } else if (members.count(name)) {
                const json& value = row[members.at(name)];
                if (cell.empty()) {
                    EXPECT_TRUE(value.is_null()) << name;
                } else {
                    ASSERT_TRUE(value.is_number()) << name;
                    EXPECT_DOUBLE_EQ(value.get<double>(), std::stod(cell)) << name;
                }
            } else if (const auto colon = name.find(':'); colon != std::string::npos && !cell.empty()) {
                actions[name.substr(0, colon)][name.substr(colon + 1)] = std::stod(cell);
            }
        }
        EXPECT_EQ(frequencies(row["actions"]["oopRoot"]), actions["oop_root"]);
        EXPECT_EQ(frequencies(row["actions"]["ipAfterCheck"]), actions["ip_after_check"]);
    }

    // Two flops were saved (browse files beside the results file), three solved without saving,
    // one failed.
    std::map<std::string, json> solutions;
    for (const json& row : flops) {
        if (!row["solution"].is_null()) solutions[row["flop"].get<std::string>()] = row["solution"];
    }
    EXPECT_EQ(solutions,
              (std::map<std::string, json>{{"Ah Th 4h",
                                            {{"fileName", "AhTh4h.kestrune"},
                                             {"kind", "browse"},
                                             {"path", (m_dir / "report-solutions" / "AhTh4h.kestrune").string()},
                                             {"found", true}}},
                                           {"9h 8h 7h",
                                            {{"fileName", "9h8h7h.kestrune"},
                                             {"kind", "browse"},
                                             {"path", (m_dir / "report-solutions" / "9h8h7h.kestrune").string()},
                                             {"found", true}}}}));
    EXPECT_EQ(flops[0]["board"], json({43, 40, 4}));  // Qs Jh 2h
    EXPECT_EQ(flops[0]["actions"]["oopRoot"][0]["label"], "Check");
}

TEST_F(ReportFixture, APrivateCopyTellsNoPathAndALostSolutionIsNotFound) {
    fs::remove(m_dir / "report-solutions" / "9h8h7h.kestrune");
    const CommandResult shared = open_report(results().string());
    const CommandResult copy = open_report(results().string(), {.privateCopy = true});
    ASSERT_TRUE(shared.ok && copy.ok) << shared.error << copy.error;
    EXPECT_FALSE(copy.value.contains("path"));
    nlohmann::ordered_json expected = shared.value;
    expected.erase("path");
    for (auto& row : expected["flops"]) {
        if (row["flop"] == "9h 8h 7h") {
            EXPECT_EQ(row["solution"]["found"], false);
        } else if (row["flop"] == "Ah Th 4h") {
            EXPECT_EQ(row["solution"]["found"], true);
        }
        if (row["solution"].is_object()) {
            row["solution"].erase("path");
            row["solution"].erase("found");
        }
    }
    EXPECT_EQ(copy.value, expected);
}

TEST_F(ReportFixture, AFileThatIsNotAReadableResultsFileOfThisVersionIsRefusedWithWhy) {
    const std::string kFlop = "UPDATE flops SET ";
    struct Case {
        const char* name;
        fs::path path;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"missing", m_dir / "nothing.sqlite", "does not exist"},
        {"a folder", m_dir / "report-solutions", "is a folder, not a results file"},
        {"empty", written("empty.sqlite", ""), "is empty, not a results file"},
        {"text", written("notes.sqlite", "flop,weight\nQs Jh 2h,12\n" + std::string(200, 'x')),
         "is not a kestrune-batch results file (not an SQLite database)"},
        {"cut short", written("short.sqlite", contents(results()).substr(0, 8192)), "is damaged"},
        {"an empty database",
         changed("blank.sqlite",
                 "DROP TABLE solutions; DROP TABLE actions; DROP TABLE flops; "
                 "DROP TABLE batch; PRAGMA application_id = 0; VACUUM;"),
         "is not a kestrune-batch results file (an empty database)"},
        {"another program's database",
         changed("other.sqlite", "DROP TABLE solutions; DROP TABLE actions; CREATE TABLE notes (x);"),
         "(it holds other tables: batch, flops, notes)"},
        {"another application id", changed("id.sqlite", "PRAGMA application_id = 7;"), "(its application id is 7)"},
        {"version 2", changed("v2.sqlite", "UPDATE batch SET version = 2;"),
         "holds results of version 2; this Kestrune reads version 1"},
        // Said as another version, however that version lays out the rest.
        {"version 2 laid out otherwise",
         changed("v2b.sqlite",
                 "UPDATE batch SET version = 2; ALTER TABLE batch DROP COLUMN spot; "
                 "ALTER TABLE flops DROP COLUMN oop_equity;"),
         "holds results of version 2; this Kestrune reads version 1"},
        {"two batch rows", changed("two.sqlite", "INSERT INTO batch SELECT * FROM batch;"),
         "is damaged: its batch table has more than one row instead of one"},
        {"a spot that is not JSON", changed("spot.sqlite", "UPDATE batch SET spot = '{\"startingPot\": ';"),
         "is damaged: its spot is not valid JSON"},
        {"a spot that fails validation",
         changed("pot.sqlite", "UPDATE batch SET spot = json_set(spot, '$.effectiveStack', 0);"),
         "is damaged: its spot is invalid: effectiveStack"},
        {"a flop set that is not a list", changed("set.sqlite", "UPDATE batch SET flops = '{}';"),
         "is damaged: its flop set is not a list of flops"},
        {"a card that does not exist",
         changed("card.sqlite", "PRAGMA foreign_keys = OFF; " + kFlop + "flop = 'Qs Jh 2x' WHERE flop = 'Qs Jh 2h';"),
         "is damaged: flops row 1: \"Qs Jh 2x\" is not a flop such as 'Qs Jh 2h'"},
        {"one flop twice",
         changed("twice.sqlite",
                 "INSERT INTO flops SELECT 'Jh Qs 2h', weight, status, iterations, "
                 "exploitability, seconds, peak_rss, oop_ev, ip_ev, oop_equity, error "
                 "FROM flops WHERE flop = 'Qs Jh 2h';"),
         "is damaged: flop 'Jh Qs 2h' is the flop 'Qs Jh 2h' again"},
        {"a weight that is text", changed("weight.sqlite", kFlop + "weight = 'heavy' WHERE flop = 'Ks 9h 3d';"),
         "is damaged: flop 'Ks 9h 3d': its weight is not a number"},
        {"an unknown status",
         changed("status.sqlite",
                 "PRAGMA ignore_check_constraints = ON; " + kFlop + "status = 'running' WHERE flop = 'Ks 9h 3d';"),
         "is damaged: flop 'Ks 9h 3d': its status \"running\" is not done or failed"},
        {"an equity above 1", changed("equity.sqlite", kFlop + "oop_equity = 1.5 WHERE flop = 'Ks 9h 3d';"),
         "its equity 1.5 is outside 0..1"},
        {"a frequency above 1",
         changed("frequency.sqlite",
                 "UPDATE actions SET frequency = 1.5 WHERE flop = "
                 "'Ks 9h 3d' AND node = 'oop_root' AND action_index = 1;"),
         "is damaged: flop 'Ks 9h 3d' at oop_root: the frequency of Bet 35 is not within 0..1"},
        {"a gap in the actions",
         changed("gap.sqlite",
                 "UPDATE actions SET action_index = 9 WHERE flop = 'Ks 9h 3d' "
                 "AND node = 'oop_root' AND action_index = 1;"),
         "is damaged: flop 'Ks 9h 3d' at oop_root: the actions are not numbered 0, 1, 2, ..."},
        {"an unknown node",
         changed("node.sqlite",
                 "PRAGMA ignore_check_constraints = ON; UPDATE actions SET node = "
                 "'ip_root' WHERE flop = 'Ks 9h 3d' AND node = 'oop_root';"),
         "the node \"ip_root\" is not oop_root or ip_after_check"},
        {"actions of an unrecorded flop",
         changed("orphan.sqlite",
                 "PRAGMA foreign_keys = OFF; INSERT INTO actions "
                 "VALUES ('2c 3c 4c', 'oop_root', 0, 'Check', 1);"),
         "it holds actions of \"2c 3c 4c\", which is not a recorded flop"},
        {"a solution of a failed flop",
         changed("failed.sqlite", "INSERT INTO solutions VALUES ('As Kh 2d', 'AsKh2d.kestrune', 'full');"),
         "it holds a solution of \"As Kh 2d\", which is not a done flop"},
        {"a column missing", changed("column.sqlite", "ALTER TABLE flops DROP COLUMN oop_equity;"),
         "is damaged: no such column: oop_equity"},
        {"write-ahead-log mode", changed("wal.sqlite", "PRAGMA journal_mode = WAL;"),
         "(it is in write-ahead-log mode, which kestrune-batch never uses)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult r = open_report(c.path.string());
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.rfind("Could not open the report: " + c.path.string(), 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    // Permissions bind everyone but the superuser.
    if (::geteuid() != 0) {
        fs::permissions(results(), fs::perms::none);
        const CommandResult r = open_report(results().string());
        EXPECT_NE(r.error.find("cannot read " + results().string() + " (Permission denied)"), std::string::npos)
            << r.error;
    }
}

// A batch recording a flop while the report is read: the read waits for the flop's transaction
// and sees it whole.
TEST_F(ReportFixture, AFlopBeingRecordedIsSeenWholeOnceItsTransactionEnds) {
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(results().c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "BEGIN EXCLUSIVE; DELETE FROM actions WHERE flop = 'Ks 9h 3d'; "
                           "INSERT INTO actions VALUES ('Ks 9h 3d', 'oop_root', 0, 'Check', 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto reading = std::async(std::launch::async, [&] { return open_report(results().string()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    const CommandResult r = reading.get();
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& row : r.value["flops"]) {
        if (row["flop"] == "Ks 9h 3d") {
            EXPECT_EQ(row["actions"]["oopRoot"].size(), 1u);
            EXPECT_TRUE(row["actions"]["ipAfterCheck"].empty());
        }
    }
}

}  // namespace
}  // namespace Kestrune::Host
