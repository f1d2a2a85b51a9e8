/*
 * Round-trips the hand-rank table and the identifier list through real files and feeds the loaders
 * damaged ones. The good data comes from one shared generated evaluator, and the loading side is a
 * separate adapter, so nothing it holds can come from anywhere but the file. Files written by a
 * test go into m_dir, which SetUp creates and TearDown deletes, while the slow identifier file is
 * cached outside it for the whole process. Failures are compared by exact message, because the
 * messages tell which check in the loader fired.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/evaluation/test_evaluator.h"
#include "engine/evaluation/two_plus_two_adapter.h"

namespace Kestrune {
namespace {

namespace fs = std::filesystem;
using testing::generatedEvaluator;

constexpr std::size_t kTableBytes = TwoPlusTwoAdapter::kTableSize * 4;

// A fresh directory per test, removed afterwards.
class LookUpTableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep test processes that run at the same time
        // out of each other's directories.
        m_dir = fs::temp_directory_path() / ("kestrune_eval_" + std::to_string(::getpid()) + "_" + info->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string path(const char* name) const { return (m_dir / name).string(); }

    // The shared evaluator's identifier file, written once per binary (compressing at the
    // highest quality takes seconds) and removed at exit.
    static const std::string& savedIds() {
        // The path has its default initializer, so it is set before the constructor body saves to
        // it. It lies outside m_dir because TearDown would otherwise delete the file after the
        // first test that used it.
        struct SavedIds {
            std::string path =
                (fs::temp_directory_path() / ("kestrune_eval_ids_" + std::to_string(::getpid()))).string();
            SavedIds() { generatedEvaluator().saveIDsTable(path); }
            ~SavedIds() { fs::remove(path); }
        };
        static const SavedIds saved;
        return saved.path;
    }

    static std::string readAll(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeAll(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A well-formed stream (fast quality) of the shared evaluator's list after edit.
    static std::string compressedIds(const std::function<void(std::vector<std::int64_t>&)>& edit) {
        const auto& source = generatedEvaluator();
        std::vector<std::int64_t> ids(source.ids(), source.ids() + TwoPlusTwoAdapter::kNumIdEntries);
        edit(ids);
        // Measured after edit, so an edit that drops entries yields a valid stream of a shorter
        // list.
        const std::size_t inputBytes = ids.size() * sizeof(std::int64_t);
        std::string out(BrotliEncoderMaxCompressedSize(inputBytes), '\0');
        // In and out parameter: the buffer's capacity going in, the compressed length coming back,
        // to which the string is then cut.
        std::size_t size = out.size();
        BrotliEncoderCompress(1, 22, BROTLI_MODE_GENERIC, inputBytes, reinterpret_cast<const std::uint8_t*>(ids.data()),
                              &size, reinterpret_cast<std::uint8_t*>(out.data()));
        out.resize(size);
        return out;
    }

    fs::path m_dir;
};

// Passes when f throws a std::exception whose text equals message exactly. The failure after f()
// is reached when f returns normally.
void expectError(const std::function<void()>& f, const char* message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected \"" << message << '"';
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

TEST_F(LookUpTableFiles, TableRoundTripsAndGeneratesTheEvaluator) {
    const auto& source = generatedEvaluator();
    const std::string file = path("hand_ranks.dat");
    source.saveTable(file);
    EXPECT_EQ(fs::file_size(file), kTableBytes);

    auto loaded = std::make_unique<TwoPlusTwoAdapter>();
    ::testing::internal::CaptureStdout();
    loaded->openTable(file);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded->tableGenerated());
    // Loading a table also has to build the straight tables, since they are not stored in the
    // file.
    EXPECT_TRUE(loaded->straightLookUps().generated());
    EXPECT_EQ(std::memcmp(loaded->table().handRanks(), source.table().handRanks(), kTableBytes), 0);
    expectError([&] { loaded->openTable(file); }, "The hand rank table is already generated.");
    // Without the identifier list it could not be rebuilt, so it is kept.
    loaded->releaseTable();
    EXPECT_TRUE(loaded->tableResident());
}

TEST_F(LookUpTableFiles, IdentifierListRoundTrips) {
    const auto& source = generatedEvaluator();
    // The loader reads no more than the raw list size, 8 bytes per entry, so a larger compressed
    // file would be cut off and could not be decoded.
    EXPECT_LE(fs::file_size(savedIds()), TwoPlusTwoAdapter::kNumIdEntries * 8u);
    TwoPlusTwoAdapter loaded;
    loaded.openIDsTable(savedIds());
    EXPECT_EQ(loaded.numIDs(), TwoPlusTwoAdapter::kNumUsedIds);
    EXPECT_EQ(loaded.maxID(), source.maxID());
    EXPECT_EQ(std::memcmp(loaded.ids(), source.ids(), TwoPlusTwoAdapter::kNumIdEntries * 8u), 0);
    EXPECT_FALSE(loaded.tableGenerated());
}

// The evaluator here has nothing to save, yet the path message is expected: the path check has to
// come before the check for a table or a complete list.
TEST_F(LookUpTableFiles, EmptyPathsAreRejected) {
    TwoPlusTwoAdapter e;
    expectError([&] { e.saveTable(""); }, "Path cannot be empty.s");
    expectError([&] { e.saveIDsTable(""); }, "Path cannot be empty.s");
    expectError([&] { e.openTable(""); }, "Path cannot be empty.s");
    expectError([&] { e.openIDsTable(""); }, "Path cannot be empty.s");
}

TEST_F(LookUpTableFiles, BadTableFilesFailWithTheirMessages) {
    const std::string good = path("good.dat");
    generatedEvaluator().saveTable(good);
    const std::string bytes = readAll(good);

    const std::string shortFile = path("short.dat");
    // One missing byte is enough for the read to count as incomplete, which is reported before the
    // checksum is computed.
    writeAll(shortFile, bytes.substr(0, bytes.size() - 1));
    std::string flipped = bytes;
    // Entry 1000 starts at byte 4000 and the file is little-endian, so this is its low byte. The
    // checksum covers the low bytes, which is why the change has to be made there.
    flipped[4 * 1000 + 0] ^= 0x01;  // the low byte of one entry
    const std::string corruptFile = path("corrupt.dat");
    writeAll(corruptFile, flipped);

    // The file to open, the exact exception text and the exact standard output. A checksum failure
    // throws without logging, hence the empty output in the last case.
    struct Case {
        std::string file;
        const char* error;
        const char* printed;
    };
    const Case cases[] = {
        {path("missing.dat"), "Hand Ranks Open Failed", "Problem opening the Input File!\n"},
        {shortFile, "Hand Ranks Read Failed", "Problem reading the Input File!\n"},
        {corruptFile, "Table is corrupt.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        TwoPlusTwoAdapter e;
        ::testing::internal::CaptureStdout();
        expectError([&] { e.openTable(c.file); }, c.error);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FALSE(e.tableGenerated());
        // A failed read leaves no table behind, and walking one is refused.
        EXPECT_FALSE(e.tableResident());
        expectError([&] { e.table(); }, "The hand rank table has not been generated.");
    }
}

TEST_F(LookUpTableFiles, BadIdentifierFilesFailAndLeaveTheListAlone) {
    // An edit that does nothing gives a stream that would load, so the truncated file fails for
    // its missing half alone.
    const std::string good = compressedIds([](auto&) {});
    writeAll(path("truncated.ids"), good.substr(0, good.size() / 2));
    writeAll(path("garbage.ids"), std::string(4096, 'x'));
    writeAll(path("low_byte_changed.ids"), compressedIds([](auto& ids) { ids[5] += 1; }));
    // Same low bytes, so the same checksum, but no longer an ascending list.
    writeAll(path("high_byte_changed.ids"), compressedIds([](auto& ids) { ids[5] += 0x7700; }));
    // Decodes without error but comes out 8 bytes short, which the comparison with the full list
    // size catches.
    writeAll(path("short_list.ids"), compressedIds([](auto& ids) { ids.pop_back(); }));
    // Still ascending with the same checksum, but the largest identifier gains an eighth byte.
    writeAll(path("malformed.ids"), compressedIds([](auto& ids) { ids[612976] |= std::int64_t{1} << 56; }));
    for (const char* name : {"truncated.ids", "garbage.ids", "low_byte_changed.ids", "high_byte_changed.ids",
                             "short_list.ids", "malformed.ids"}) {
        SCOPED_TRACE(name);
        TwoPlusTwoAdapter e;
        // Starts from a partial list of 53 entries. A successful load would overwrite it and raise
        // the count to kNumUsedIds, so an unchanged count and a zero at index 53 show that the
        // decoded data was not adopted.
        e.generateIDs(0, 1);
        expectError([&] { e.openIDsTable(path(name)); }, "Checksum failed, tables corrupt.");
        EXPECT_EQ(e.numIDs(), 53);
        EXPECT_EQ(e.ids()[53], 0);
    }
    TwoPlusTwoAdapter e;
    expectError([&] { e.openIDsTable(path("missing.ids")); }, "Problem opening the Input File!");
}

TEST_F(LookUpTableFiles, SavingNeedsAWritablePathAndSomethingToSave) {
    const std::string directory = m_dir.string();  // a directory cannot be opened as a file
    expectError([&] { generatedEvaluator().saveTable(directory); }, "Hand Ranks Save Failed");
    // The output file is opened before the list is compressed, so this fails without the seconds
    // that compression takes.
    expectError([&] { generatedEvaluator().saveIDsTable(directory); }, "IDs table Save Failed");
    TwoPlusTwoAdapter fresh;
    EXPECT_THROW(fresh.saveTable(path("t.dat")), std::runtime_error);
    EXPECT_THROW(fresh.saveIDsTable(path("i.ids")), std::runtime_error);
    // The missing table is detected before the output file is opened, so not even an empty file is
    // created.
    EXPECT_FALSE(fs::exists(path("t.dat")));
}

// One more full generation, on an evaluator whose table a failed read has been through: the
// identifier file is corrupt, so the identifiers are generated; far more threads than
// identifiers are asked for.
TEST_F(LookUpTableFiles, GenerationRecoversFromBadFilesWithAnyThreadCount) {
    const std::string corruptIds = path("corrupt.ids");
    writeAll(corruptIds, std::string(1000, '\x07'));
    const std::string shortTable = path("short.dat");
    writeAll(shortTable, std::string(1 << 20, '\x55'));

    auto e = std::make_unique<TwoPlusTwoAdapter>();
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(e->openTable(shortTable), std::runtime_error);
    e->generateTableMultiThreaded(1'000'000, corruptIds);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // The first loop generates the identifiers, so this line in the output shows that the corrupt
    // file was not used.
    EXPECT_NE(printed.find("First Loop Time: "), std::string::npos);
    EXPECT_NE(printed.find("Second Loop Time: "), std::string::npos);
    // Generation ends with the checksum, so a generated table is the right one.
    ASSERT_TRUE(e->tableGenerated());
    const CardValue royal[5] = {testing::card("Ah"), testing::card("Kh"), testing::card("Qh"), testing::card("Jh"),
                                testing::card("Th")};
    // Straight flush is category 9, and 9 << 12 is 36864; the royal flush is rank 10 within it,
    // giving 36874.
    EXPECT_EQ(e->table().evaluate(royal, 5), 36874);
}

}  // namespace
}  // namespace Kestrune
