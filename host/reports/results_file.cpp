#include "host/reports/results_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/cards/card.h"
#include "host/protocol/starting_params.h"
#include "host/protocol/validation.h"

namespace Kestrune::Host {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view kRefusalPrefix = "Could not open the report: ";
// A node of a flop lists each of its actions once; more than this is not a batch's node.
constexpr std::size_t kMaxActionsPerNode = 64;
constexpr std::size_t kMaxLabelLength = 64;
constexpr std::size_t kMaxPathLength = 4096;
// How long a read waits for a batch that is writing a flop into the file.
constexpr int kBusyTimeoutMs = 2000;
// Frequencies are shares computed in doubles: a sum of shares may pass 1 by rounding.
constexpr double kFrequencyTolerance = 1e-9;

// What is wrong with the file, said after its name ("… is damaged: flop 'Qs Jh 2h': …").
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Flop = std::array<std::uint8_t, 3>;

// "Qs Jh 2h": three cards of two characters each, one space apart, all different.
std::optional<Flop> parseFlop(std::string_view text) {
    if (text.size() != 8 || text[2] != ' ' || text[5] != ' ') return std::nullopt;
    Flop out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<CardValue> card = cardFromString(text.substr(3 * i, 2));
        if (!card) return std::nullopt;
        out[i] = *card;
    }
    if (out[0] == out[1] || out[0] == out[2] || out[1] == out[2]) return std::nullopt;
    return out;
}

// A path as an SQLite URI: every byte but the unreserved ones percent-encoded, so that no
// character of a file name can be taken for a URI parameter.
std::string uriOf(const fs::path& path, bool privateCopy) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path.string()) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    // A private copy never changes: no locks. Any other file may be written by a running batch
    // meanwhile, so it is read under SQLite's shared lock, which leaves the file's bytes alone.
    return uri + (privateCopy ? "?immutable=1" : "?mode=ro");
}

class Reader {
public:
    Reader(std::string path, ReportReading reading) : m_path(std::move(path)), m_reading(reading) {}
    ~Reader() { sqlite3_close_v2(m_db); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    ordered_json read();

private:
    class Statement;
    struct Row {
        ordered_json record;
        std::size_t order;  // place in the batch's flop set; the set's size and up for other flops
        bool done;
        std::size_t actions[2] = {0, 0};
    };

    [[noreturn]] void damaged(const std::string& what) const { throw Refusal(m_path + " is damaged: " + what); }
    [[noreturn]] void notOurs(const std::string& why) const {
        throw Refusal(m_path + " is not a kestrune-batch results file (" + why + ")");
    }
    [[noreturn]] void sqliteFailed(int code) const;

    void checkFile() const;
    void open();
    void checkTables(bool& hasSolutions);
    ordered_json readBatch(std::map<std::string, std::size_t, std::less<>>& order);
    std::vector<Row> readFlops(const std::map<std::string, std::size_t, std::less<>>& order);
    void readActions(std::vector<Row>& rows, const std::map<std::string, std::size_t, std::less<>>& index);
    void readSolutions(std::vector<Row>& rows, const std::map<std::string, std::size_t, std::less<>>& index);

    std::string m_path;
    ReportReading m_reading;
    sqlite3* m_db = nullptr;
};

// One prepared query; a failed step refuses the file with SQLite's reason.
class Reader::Statement {
public:
    Statement(const Reader& reader, const char* sql) : m_reader(reader) {
        const int code = sqlite3_prepare_v2(reader.m_db, sql, -1, &m_statement, nullptr);
        if (code != SQLITE_OK) {
            // A table of the layout without one of its columns.
            if (code == SQLITE_ERROR) reader.damaged(sqlite3_errmsg(reader.m_db));
            reader.sqliteFailed(code);
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool step() {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        m_reader.sqliteFailed(code);
    }

    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }

    // The cell as text; where names the cell for the refusal of one that is not text.
    std::string text(int column, const std::string& where) const {
        if (sqlite3_column_type(m_statement, column) != SQLITE_TEXT) {
            m_reader.damaged(where + " is not text");
        }
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)));
    }

    // A finite number, or nothing for NULL.
    std::optional<double> number(int column, const std::string& where) const {
        const int type = sqlite3_column_type(m_statement, column);
        if (type == SQLITE_NULL) return std::nullopt;
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) m_reader.damaged(where + " is not a number");
        const double value = sqlite3_column_double(m_statement, column);
        if (!std::isfinite(value)) m_reader.damaged(where + " is not a finite number");
        return value;
    }

    // A whole number >= 0, or nothing for NULL.
    std::optional<std::int64_t> count(int column, const std::string& where) const {
        const int type = sqlite3_column_type(m_statement, column);
        if (type == SQLITE_NULL) return std::nullopt;
        const std::int64_t value = sqlite3_column_int64(m_statement, column);
        if (type != SQLITE_INTEGER || value < 0) m_reader.damaged(where + " is not a whole number of 0 or more");
        return value;
    }

private:
    const Reader& m_reader;
    sqlite3_stmt* m_statement = nullptr;
};

void Reader::sqliteFailed(int code) const {
    const std::string reason = sqlite3_errmsg(m_db);
    switch (code & 0xff) {
        case SQLITE_NOTADB:
            notOurs(reason);
        case SQLITE_CORRUPT:
            damaged(reason);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw Refusal(m_path + " is locked by another program (" + reason + "); try again in a moment");
        default:
            throw Refusal("cannot read " + m_path + " (" + reason + ")");
    }
}

void Reader::checkFile() const {
    std::error_code ec;
    const fs::file_status status = fs::status(m_path, ec);
    if (status.type() == fs::file_type::not_found) throw Refusal(m_path + " does not exist");
    if (ec) throw Refusal("cannot read " + m_path + " (" + ec.message() + ")");
    if (status.type() == fs::file_type::directory) throw Refusal(m_path + " is a folder, not a results file");
    if (status.type() != fs::file_type::regular) throw Refusal(m_path + " is not a regular file");
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(m_path.c_str(), "rb"), &std::fclose);
    if (!file) throw Refusal("cannot read " + m_path + " (" + std::strerror(errno) + ")");
    std::array<unsigned char, 100> header{};
    const std::size_t got = std::fread(header.data(), 1, header.size(), file.get());
    if (got == 0) throw Refusal(m_path + " is empty, not a results file");
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    if (got < header.size() || std::string_view(reinterpret_cast<const char*>(header.data()), 16) != kMagic) {
        notOurs("not an SQLite database");
    }
    // Reading a file in write-ahead-log mode takes files beside it; the batch tool never writes
    // one in that mode.
    if (header[18] == 2 || header[19] == 2) {
        notOurs("it is in write-ahead-log mode, which kestrune-batch never uses");
    }
}

void Reader::open() {
    const std::string uri = uriOf(fs::absolute(m_path), m_reading.privateCopy);
    const int code = sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (code != SQLITE_OK) {
        if (m_db == nullptr) throw Refusal("cannot read " + m_path + " (out of memory)");
        sqliteFailed(code);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // One read transaction for every query: a flop the batch records meanwhile is seen whole or
    // not at all.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) sqliteFailed(sqlite3_errcode(m_db));
}

void Reader::checkTables(bool& hasSolutions) {
    std::set<std::string> tables;
    {
        Statement names(*this, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        while (names.step()) tables.insert(names.text(0, "a table name"));
    }
    std::int64_t id = 0;
    {
        Statement pragma(*this, "PRAGMA application_id");
        if (pragma.step()) id = static_cast<std::int64_t>(pragma.number(0, "the application id").value_or(0));
    }
    if (tables.empty() && id == 0) notOurs("an empty database");
    const bool ours = tables.count("batch") && tables.count("flops") && tables.count("actions");
    if (!ours) {
        std::string list;
        for (const std::string& t : tables) list += (list.empty() ? "" : ", ") + t;
        notOurs("it holds other tables: " + (list.empty() ? std::string("none") : list));
    }
    if (id != kResultsApplicationId) notOurs("its application id is " + std::to_string(id));
    hasSolutions = tables.count("solutions") != 0;
}

ordered_json Reader::readBatch(std::map<std::string, std::size_t, std::less<>>& order) {
    // The version first: a file of another version may lay out everything else differently.
    {
        Statement versions(*this, "SELECT version FROM batch LIMIT 2");
        std::size_t rows = 0;
        while (versions.step()) {
            if (++rows > 1) break;
            const std::optional<std::int64_t> version = versions.count(0, "its version");
            if (!version) damaged("its version is empty");
            if (*version != kResultsVersion) {
                throw Refusal(m_path + " holds results of version " + std::to_string(*version) +
                              "; this Kestrune reads version " + std::to_string(kResultsVersion));
            }
        }
        if (rows != 1) {
            damaged("its batch table has " + std::string(rows == 0 ? "no row" : "more than one row") +
                    " instead of one");
        }
    }
    Statement batch(*this, "SELECT spot, flops, created FROM batch");
    batch.step();
    ordered_json out;
    out["version"] = kResultsVersion;
    out["created"] = batch.text(2, "its creation time");
    const std::string spotText = batch.text(0, "its spot");
    const std::string flopsText = batch.text(1, "its flop set");

    json flops;
    std::string problem;
    if (!readJsonText(flopsText, flops, problem)) damaged("its flop set is " + problem);
    if (!flops.is_array() || flops.empty()) damaged("its flop set is not a list of flops");
    double setWeight = 0;
    for (std::size_t i = 0; i < flops.size(); ++i) {
        const json& entry = flops[i];
        const std::string where = "its flop set, entry " + std::to_string(i);
        if (!entry.is_object() || !entry.contains("flop") || !entry["flop"].is_string() || !entry.contains("weight") ||
            !entry["weight"].is_number()) {
            damaged(where + ": not {\"flop\", \"weight\"}");
        }
        const std::string text = entry["flop"].get<std::string>();
        const double weight = entry["weight"].get<double>();
        if (!parseFlop(text)) damaged(where + ": " + describeJson(entry["flop"]) + " is not a flop such as 'Qs Jh 2h'");
        if (!std::isfinite(weight) || weight <= 0) damaged(where + ": its weight is not a number above 0");
        if (!order.emplace(text, i).second) damaged(where + ": " + text + " is listed twice");
        setWeight += weight;
    }
    if (order.size() > kMaxReportFlops) damaged("its flop set has more flops than the deck has");

    // The spot is stored without a board; it is checked as the batch checked it, on the first flop.
    json spot;
    if (!readJsonText(spotText, spot, problem)) damaged("its spot is " + problem);
    if (!spot.is_object()) damaged("its spot is not a JSON object");
    const Flop first = *parseFlop(flops[0]["flop"].get<std::string>());
    spot["board"] = json::array({first[0], first[1], first[2]});
    IPostFlopStartingParameters params;
    std::vector<std::string> problems;
    if (!fromJson(spot, params, problems) || !(problems = validationProblems(params)).empty()) {
        damaged("its spot is invalid: " + problemsText(problems));
    }
    ordered_json spotOut = toJson(params);
    spotOut.erase("board");
    out["spot"] = std::move(spotOut);
    out["flopSet"] = {{"flops", flops.size()}, {"weight", setWeight}};
    return out;
}

std::vector<Reader::Row> Reader::readFlops(const std::map<std::string, std::size_t, std::less<>>& order) {
    Statement flops(*this,
                    "SELECT flop, weight, status, iterations, exploitability, seconds, peak_rss, oop_ev, ip_ev, "
                    "oop_equity, error FROM flops ORDER BY rowid");
    std::vector<Row> rows;
    std::map<Flop, std::string> seen;
    while (flops.step()) {
        if (rows.size() == kMaxReportFlops) damaged("it holds more flops than the deck has");
        const std::string where = "flops row " + std::to_string(rows.size() + 1);
        const std::string text = flops.text(0, where + ": the flop");
        std::optional<Flop> board = parseFlop(text);
        if (!board) damaged(where + ": " + describeJson(text) + " is not a flop such as 'Qs Jh 2h'");
        const std::string at = "flop '" + text + "'";
        Flop cards = *board;
        std::sort(cards.begin(), cards.end());
        if (auto [it, fresh] = seen.emplace(cards, text); !fresh)
            damaged(at + " is the flop '" + it->second + "' again");

        const std::optional<double> weight = flops.number(1, at + ": its weight");
        if (!weight || *weight <= 0) damaged(at + ": its weight is not a number above 0");
        const std::string status = flops.text(2, at + ": its status");
        if (status != "done" && status != "failed")
            damaged(at + ": its status " + describeJson(status) + " is not done or failed");
        const auto optional = [](const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); };
        const std::optional<double> equity = flops.number(9, at + ": its equity");
        if (equity && (*equity < 0 || *equity > 1))
            damaged(at + ": its equity " + describeJson(*equity) + " is outside 0..1");
        const std::optional<double> seconds = flops.number(5, at + ": its seconds");
        if (seconds && *seconds < 0) damaged(at + ": its seconds are below 0");

        Row row;
        const auto place = order.find(text);
        row.order = place != order.end() ? place->second : order.size() + rows.size();
        row.done = status == "done";
        ordered_json& r = row.record;
        r["flop"] = text;
        r["board"] = ordered_json::array({(*board)[0], (*board)[1], (*board)[2]});
        r["weight"] = *weight;
        r["status"] = status;
        r["iterations"] = optional(flops.count(3, at + ": its iterations"));
        r["exploitability"] = optional(flops.number(4, at + ": its exploitability"));
        r["seconds"] = optional(seconds);
        r["peakRss"] = optional(flops.count(6, at + ": its peak memory"));
        r["oopEv"] = optional(flops.number(7, at + ": OOP's EV"));
        r["ipEv"] = optional(flops.number(8, at + ": IP's EV"));
        r["oopEquity"] = optional(equity);
        r["error"] = flops.isNull(10) ? ordered_json(nullptr) : ordered_json(flops.text(10, at + ": its error"));
        r["actions"] = {{"oopRoot", ordered_json::array()}, {"ipAfterCheck", ordered_json::array()}};
        r["solution"] = nullptr;
        rows.push_back(std::move(row));
    }
    return rows;
}

void Reader::readActions(std::vector<Row>& rows, const std::map<std::string, std::size_t, std::less<>>& index) {
    static constexpr std::array<std::pair<std::string_view, const char*>, 2> kNodes = {
        {{"oop_root", "oopRoot"}, {"ip_after_check", "ipAfterCheck"}}};
    Statement actions(
        *this, "SELECT flop, node, action_index, label, frequency FROM actions ORDER BY flop, node, action_index");
    while (actions.step()) {
        const std::string text = actions.text(0, "an action's flop");
        const auto found = index.find(text);
        if (found == index.end())
            damaged("it holds actions of " + describeJson(text) + ", which is not a recorded flop");
        Row& row = rows[found->second];
        const std::string at = "flop '" + text + "'";
        if (!row.done) damaged(at + " failed but has actions");
        const std::string node = actions.text(1, at + ": an action's node");
        const auto kind = std::find_if(kNodes.begin(), kNodes.end(), [&](const auto& n) { return n.first == node; });
        if (kind == kNodes.end())
            damaged(at + ": the node " + describeJson(node) + " is not oop_root or ip_after_check");
        const std::string where = at + " at " + node;
        std::size_t& held = row.actions[kind - kNodes.begin()];
        const std::optional<std::int64_t> place = actions.count(2, where + ": an action index");
        if (!place || static_cast<std::size_t>(*place) != held)
            damaged(where + ": the actions are not numbered 0, 1, 2, ...");
        if (++held > kMaxActionsPerNode)
            damaged(where + ": more than " + std::to_string(kMaxActionsPerNode) + " actions");
        const std::string label = actions.text(3, where + ": an action's label");
        if (label.empty() || label.size() > kMaxLabelLength || label.find('\0') != std::string::npos) {
            damaged(where + ": the label of action " + std::to_string(*place) + " is empty or too long");
        }
        const std::optional<double> frequency = actions.number(4, where + ": the frequency of " + label);
        if (!frequency || *frequency < 0 || *frequency > 1 + kFrequencyTolerance) {
            damaged(where + ": the frequency of " + label + " is not within 0..1");
        }
        row.record["actions"][kind->second].push_back({{"label", label}, {"frequency", std::min(*frequency, 1.0)}});
    }
}

void Reader::readSolutions(std::vector<Row>& rows, const std::map<std::string, std::size_t, std::less<>>& index) {
    Statement solutions(*this, "SELECT flop, path, kind FROM solutions ORDER BY flop");
    const fs::path folder = fs::absolute(m_path).parent_path();
    while (solutions.step()) {
        const std::string text = solutions.text(0, "a solution's flop");
        const auto found = index.find(text);
        if (found == index.end() || !rows[found->second].done) {
            damaged("it holds a solution of " + describeJson(text) + ", which is not a done flop");
        }
        const std::string at = "flop '" + text + "'";
        const std::string path = solutions.text(1, at + ": its solution's path");
        if (path.empty() || path.size() > kMaxPathLength || path.find('\0') != std::string::npos) {
            damaged(at + ": its solution's path is empty, too long or holds a NUL");
        }
        const std::string kind = solutions.text(2, at + ": its solution's kind");
        if (kind != "full" && kind != "browse")
            damaged(at + ": its solution's kind " + describeJson(kind) + " is not full or browse");
        ordered_json solution;
        solution["fileName"] = fs::path(path).filename().string();
        solution["kind"] = kind;
        if (!m_reading.privateCopy) {
            const fs::path resolved =
                fs::path(path).is_absolute() ? fs::path(path) : (folder / path).lexically_normal();
            std::error_code ec;
            solution["path"] = resolved.string();
            solution["found"] = fs::is_regular_file(resolved, ec);
        }
        rows[found->second].record["solution"] = std::move(solution);
    }
}

ordered_json Reader::read() {
    checkFile();
    open();
    bool hasSolutions = false;
    checkTables(hasSolutions);
    std::map<std::string, std::size_t, std::less<>> order;
    ordered_json answer;
    if (!m_reading.privateCopy) answer["path"] = m_path;
    ordered_json batch = readBatch(order);
    for (auto& [key, value] : batch.items()) answer[key] = std::move(value);

    std::vector<Row> rows = readFlops(order);
    std::map<std::string, std::size_t, std::less<>> index;
    for (std::size_t i = 0; i < rows.size(); ++i) index.emplace(rows[i].record["flop"].get<std::string>(), i);
    readActions(rows, index);
    if (hasSolutions) readSolutions(rows, index);

    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    ordered_json flops = ordered_json::array();
    for (Row& row : rows) flops.push_back(std::move(row.record));
    answer["flops"] = std::move(flops);
    return answer;
}

}  // namespace

CommandResult open_report(const std::string& path, ReportReading reading) {
    try {
        Reader reader(path, reading);
        return CommandResult::success(reader.read());
    } catch (const Refusal& refusal) {
        return CommandResult::failure(std::string(kRefusalPrefix) + refusal.what());
    } catch (const std::exception& e) {
        // Out of memory for a huge file, or a path the file system cannot take apart.
        return CommandResult::failure(std::string(kRefusalPrefix) + "cannot read " + path + " (" + e.what() + ")");
    }
}

}  // namespace Kestrune::Host
