// Reading a results file as large as a batch makes: 1,755 flops, four actions at each of the two
// nodes (17,550 action rows), every flop with a saved solution. Times open_report alone and with
// the JSON text browser mode sends; the answer's size is a counter.
//   taskset -c 2,3 build/bin/results_file_benchmark --benchmark_repetitions=10
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "host/reports/results_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFlops = 1755;
constexpr const char* kRanks = "23456789TJQKA";
constexpr const char* kSuits = "cdsh";

void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + ": " + sql.substr(0, 80));
    }
}

// The results file, laid out by the batch tool's own schema, with the fixture's spot.
class LargeReport {
public:
    LargeReport() : m_dir(fs::temp_directory_path() / ("kestrune-report-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
        const fs::path source(KESTRUNE_SOURCE_DIR);
        std::ifstream schemaFile(source / "tools" / "batch" / "kestrune_batch" / "schema.sql");
        const std::string schema{std::istreambuf_iterator<char>(schemaFile), std::istreambuf_iterator<char>()};
        sqlite3* db = nullptr;
        sqlite3_open(path().c_str(), &db);
        exec(db, "BEGIN; " + schema + " PRAGMA application_id = 1262633300;");
        exec(db, "ATTACH '" + (source / "tests" / "report_fixture" / "report.sqlite").string() + "' AS fixture;");
        std::string set = "[";
        std::string rows;
        int n = 0;
        // The first 1,755 flops of the deck in card-code order, each written highest card first.
        const auto text = [](int code) { return std::string{kRanks[(code - 1) / 4], kSuits[(code - 1) % 4]}; };
        for (int a = 52; a >= 3 && n < kFlops; --a) {
            for (int b = a - 1; b >= 2 && n < kFlops; --b) {
                for (int c = b - 1; c >= 1 && n < kFlops; --c, ++n) {
                    const std::string flop = text(a) + " " + text(b) + " " + text(c);
                    set += std::string(n ? ", " : "") + "{\"flop\": \"" + flop + "\", \"weight\": 12}";
                    const std::string f = "'" + flop + "'";
                    exec(db, "INSERT INTO flops VALUES (" + f +
                                 ", 12, 'done', 250, 0.48, 31.5, 2147483648, 9.5, 10.5, 0.51, NULL);");
                    for (const char* node : {"oop_root", "ip_after_check"}) {
                        int i = 0;
                        for (const char* label : {"Check", "Bet 33", "Bet 75", "All-In"}) {
                            exec(db, "INSERT INTO actions VALUES (" + f + ", '" + node + "', " + std::to_string(i++) +
                                         ", '" + label + "', 0.25);");
                        }
                    }
                    exec(db, "INSERT INTO solutions VALUES (" + f + ", 'solutions/" + text(a) + text(b) + text(c) +
                                 ".kestrune', 'full');");
                }
            }
        }
        exec(db, "INSERT INTO batch SELECT spot, '" + set +
                     "]', created, version FROM fixture.batch; COMMIT; DETACH fixture;");
        sqlite3_close(db);
        if (n != kFlops) throw std::runtime_error("made " + std::to_string(n) + " flops");
    }
    ~LargeReport() { fs::remove_all(m_dir); }
    fs::path path() const { return m_dir / "large.sqlite"; }

private:
    fs::path m_dir;
};

const LargeReport& largeReport() {
    static const LargeReport report;
    return report;
}

void BM_OpenLargeReport(benchmark::State& state) {
    const std::string path = largeReport().path().string();
    for (auto _ : state) {
        const Kestrune::Host::CommandResult r = Kestrune::Host::open_report(path);
        if (!r.ok || r.value["flops"].size() != kFlops) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.value);
    }
}
BENCHMARK(BM_OpenLargeReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenLargeReportAsText(benchmark::State& state) {
    const std::string path = largeReport().path().string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = Kestrune::Host::open_report(path, {.privateCopy = true}).value.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["answerBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OpenLargeReportAsText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
