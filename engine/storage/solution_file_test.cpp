#include "engine/storage/solution_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <utility>
#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "engine/base/test_fsync_log.h"
#include "engine/storage/test_solution_files.h"

namespace Kestrune {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SolutionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kestrune-file-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_body.resize(300000);
        // Varied enough that the compressed body spans several read chunks of the reader.
        std::uint32_t x = 12345;
        for (auto& b : m_body) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        m_header.applicationVersion = "4.0.0";
        m_header.spotPayload = R"({"startingPot":25})";
        m_header.kind = SolutionKind::BROWSE;
        m_header.iterations = 71;
        m_header.exploitability = 0.4875;
        m_header.decisionNodes = 9;
        m_header.rawBodyBytes = m_body.size();
        m_header.tree = TreeFingerprint{8, 2, 11, 4321, 34568};
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name) {
        const fs::path p = m_dir / name;
        SolutionFileWriter w(p.string(), m_header);
        // Uneven pieces, as a tree walk hands them over.
        std::size_t at = 0;
        // Pieces grow 1, 4, 13, 40 and so on. The first eleven cover 132854 of the 300000 bytes,
        // and the twelfth, 265720, is clipped to the remaining 167146.
        for (std::size_t piece = 1; at < m_body.size(); piece = piece * 3 + 1) {
            const std::size_t n = std::min(piece, m_body.size() - at);
            w.write(m_body.data() + at, n);
            at += n;
        }
        w.commit();
        return p;
    }

    // Bare names of everything in the directory, so a leftover temporary file shows up as an extra
    // entry. Directory order is unspecified, so comparing with a fixed list is dependable only for
    // a single entry.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(m_dir)) out.push_back(e.path().filename());
        return out;
    }

    // Opens, reads and finishes inside one try, so a refusal at any stage comes back as its
    // message; an empty result means the file was accepted. Exceptions of other types escape and
    // fail the test.
    static std::string refusal(const fs::path& p) {
        try {
            SolutionFileReader r(p.string());
            std::vector<unsigned char> body(r.header().rawBodyBytes);
            r.read(body.data(), body.size());
            r.finish();
        } catch (const SolutionFileError& e) {
            return e.what();
        }
        return "";
    }

    fs::path m_dir;
    std::vector<unsigned char> m_body;
    SolutionHeader m_header;
};

TEST_F(SolutionFileTest, RoundTripsHeaderAndBody) {
    const fs::path p = write("a.kestrune");
    EXPECT_EQ(files(), std::vector<fs::path>{"a.kestrune"}) << "the temporary file must be gone";
    SolutionFileReader r(p.string());
    EXPECT_EQ(r.header().applicationVersion, "4.0.0");
    EXPECT_EQ(r.header().spotPayload, m_header.spotPayload);
    EXPECT_EQ(r.header().kind, SolutionKind::BROWSE);
    EXPECT_EQ(r.header().iterations, 71u);
    EXPECT_EQ(r.header().exploitability, 0.4875);
    EXPECT_EQ(r.header().decisionNodes, 9u);
    EXPECT_EQ(r.header().tree, m_header.tree);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<unsigned char> body(m_body.size());
        r.read(body.data(), 1000);
        r.read(body.data() + 1000, body.size() - 1000);
        EXPECT_EQ(body, m_body);
        EXPECT_NO_THROW(r.finish());
        r.rewind();
    }
}

// Piece sizes around the writer's and the reader's buffers (1 MiB, reads from 64 KiB straight
// through): one byte, a node head, rows, a piece across a buffer's end, pieces larger than one.
const std::vector<std::size_t> kPieces = {1, 5, 300, 65535, 65536, 70000, (1u << 20) - 7, 3, (3u << 19), 2, 9000};

TEST_F(SolutionFileTest, RoundTripsABodyLargerThanItsBuffersInAnyPieces) {
    std::vector<unsigned char> body((5u << 20) + 13);
    // Stepping by 7, which shares no factor with 300000, visits every source byte before
    // repeating. The mask changes every 4096 bytes, so a buffer replayed or misplaced would not
    // match.
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = m_body[(i * 7) % m_body.size()] ^ static_cast<unsigned char>(i >> 12);
    m_header.rawBodyBytes = body.size();
    const fs::path p = m_dir / "big.kestrune";
    {
        SolutionFileWriter w(p.string(), m_header, /*quality=*/0);
        std::size_t at = 0;
        // One cycle of the sizes is 2831815 bytes, so this body takes nearly two; the twentieth
        // and last write is clipped from 1572864 to 1161129.
        for (std::size_t i = 0; at < body.size(); ++i) {
            const std::size_t n = std::min(kPieces[i % kPieces.size()], body.size() - at);
            w.write(body.data() + at, n);
            at += n;
        }
        w.commit();
    }
    SolutionFileReader r(p.string());
    std::vector<unsigned char> back(body.size());
    std::size_t at = 0;
    // Read in the pieces shifted by one, so that writes and reads do not line up.
    for (std::size_t i = 1; at < back.size(); ++i) {
        const std::size_t n = std::min(kPieces[i % kPieces.size()], back.size() - at);
        r.read(back.data() + at, n);
        at += n;
    }
    EXPECT_NO_THROW(r.finish());
    EXPECT_TRUE(back == body);
    std::vector<unsigned char> more(1);
    EXPECT_THROW(r.read(more.data(), 1), SolutionFileError);
}

TEST_F(SolutionFileTest, SmallPiecesCompressAsWellAsOneWholeBody) {
    // A tree walk hands over a few bytes at a time; at the fastest quality each call into the
    // compressor would otherwise become a block of its own.
    std::vector<unsigned char> body(2u << 20);
    // Runs of four equal bytes with a period of 388 compress to very little, so overhead added by
    // each of the 419431 five-byte writes would stand out against the one percent allowed.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>((i / 4) % 97);
    m_header.rawBodyBytes = body.size();
    const auto size = [&](const char* name, std::size_t piece) {
        const fs::path p = m_dir / name;
        SolutionFileWriter w(p.string(), m_header, /*quality=*/0);
        for (std::size_t at = 0; at < body.size(); at += piece)
            w.write(body.data() + at, std::min(piece, body.size() - at));
        w.commit();
        return fs::file_size(p);
    };
    const auto whole = size("whole.kestrune", body.size());
    const auto pieces = size("pieces.kestrune", 5);
    EXPECT_LE(pieces, whole + whole / 100) << "whole " << whole << ", in pieces " << pieces;
}

TEST_F(SolutionFileTest, ReadingPastTheAnnouncedBodyIsRefused) {
    const fs::path p = write("a.kestrune");
    SolutionFileReader r(p.string());
    std::vector<unsigned char> body(m_body.size() + 1);
    // One byte more than the header announces, 300001 against 300000.
    EXPECT_THROW(r.read(body.data(), body.size()), SolutionFileError);
    SolutionFileReader early(p.string());
    early.read(body.data(), 10);
    EXPECT_THROW(early.finish(), SolutionFileError);
}

TEST_F(SolutionFileTest, RefusesFilesItCannotTrust) {
    const std::string good = slurp(write("good.kestrune"));
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    std::string newer = good;
    // Byte 8 is the low byte of the little-endian version. This edit and the header length edit
    // leave the CRC stale, so the expected messages also require those checks to come before the
    // checksum.
    newer[8] = static_cast<char>(kSolutionFormatVersion + 1);
    std::string flipped = good;
    // The body barely compresses, so the middle of the file lies inside it and only the checksum
    // can notice the flip.
    flipped[good.size() / 2] ^= 0x10;
    std::string hugeHeader = good;
    // Byte 15 is the top byte of the header length, making it at least 0x7F000000, far above the
    // 16 MiB limit.
    hugeHeader[15] = 0x7F;
    const std::vector<Case> cases = {
        {"empty", "", "is not a Kestrune solution file"},
        {"text", "{\"startingPot\": 25}", "is not a Kestrune solution file"},
        {"newer", newer,
         "has format version " + std::to_string(kSolutionFormatVersion + 1) +
             ", newer than this version of Kestrune reads (" + std::to_string(kSolutionFormatVersion) + ")"},
        {"cut in the header", good.substr(0, 20), "truncated"},
        {"cut in the body", good.substr(0, good.size() - 100), "truncated"},
        {"no trailer", good.substr(0, good.size() - 4), "truncated"},
        {"bit flipped", flipped, "checksum mismatch"},
        {"oversized header", hugeHeader, "corrupt header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = m_dir / "bad.kestrune";
        spit(p, c.bytes);
        EXPECT_NE(refusal(p).find(c.message), std::string::npos) << refusal(p);
    }
    EXPECT_NE(refusal(m_dir / "missing.kestrune").find("cannot open"), std::string::npos);
    // On Linux a directory can be opened for reading, so it needs a refusal of its own.
    EXPECT_NE(refusal(m_dir).find("is not a regular file"), std::string::npos);
}

// Files of format version 1 have no tree fingerprint in their header; they still read, without one.
TEST_F(SolutionFileTest, AFileOfFormatVersionOneReadsWithoutAFingerprint) {
    const fs::path p = write("one.kestrune");
    testing::downgradeToVersion1(p.string());
    ASSERT_EQ(slurp(p)[8], 1);
    SolutionFileReader r(p.string());
    EXPECT_EQ(r.header().spotPayload, m_header.spotPayload);
    EXPECT_EQ(r.header().iterations, 71u);
    EXPECT_EQ(r.header().rawBodyBytes, m_body.size());
    EXPECT_FALSE(r.header().tree);
    std::vector<unsigned char> body(m_body.size());
    r.read(body.data(), body.size());
    EXPECT_EQ(body, m_body);
    EXPECT_NO_THROW(r.finish());
    // A version-2 header cut short of its fingerprint is corrupt, not a version-1 one.
    const fs::path cut = write("cut.kestrune");
    testing::downgradeToVersion1(cut.string());
    std::string bytes = slurp(cut);
    bytes[8] = 2;
    spit(cut, bytes);
    testing::replaceSpot(cut.string(), m_header.spotPayload);
    EXPECT_NE(refusal(cut).find("corrupt header: the tree's fingerprint runs past its end"), std::string::npos)
        << refusal(cut);
}

TEST_F(SolutionFileTest, AFailedSaveLeavesTheEarlierFileIntact) {
    const fs::path p = write("keep.kestrune");
    const std::string before = slurp(p);
    {
        // Each failed save has its own scope, so the writer's destructor has removed its temporary
        // file before the directory is listed.
        SolutionFileWriter w(p.string(), m_header);
        w.write(m_body.data(), 100);
        // Fewer bytes than announced: the body would not match its header.
        EXPECT_THROW(w.commit(), SolutionFileError);
    }
    {
        SolutionFileWriter w(p.string(), m_header);
        w.write(m_body.data(), 100);
        // Abandoned mid-write, as by an exception in the tree walk.
    }
    {
        SolutionFileWriter w(p.string(), m_header);
        // An excess is refused by write() itself, whereas a shortfall can only be known at
        // commit().
        EXPECT_THROW(w.write(m_body.data(), m_body.size() + 1), SolutionFileError);
    }
    EXPECT_EQ(slurp(p), before);
    EXPECT_EQ(files(), std::vector<fs::path>{"keep.kestrune"});
}

TEST_F(SolutionFileTest, AFullDiskIsReportedAndLeavesNothingBehind) {
    // A file-size limit makes writes fail the way a full disk does (EFBIG instead of ENOSPC).
    const fs::path p = write("keep.kestrune");
    const std::string before = slurp(p);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal kills the process; ignored, the write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        SolutionFileWriter w(p.string(), m_header, /*quality=*/0);
        w.write(m_body.data(), m_body.size());
        w.commit();
    } catch (const SolutionFileError& e) {
        // Kept for later, because the limit covers the whole process and must be restored before
        // anything else writes files.
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    EXPECT_EQ(slurp(p), before);
    EXPECT_EQ(files(), std::vector<fs::path>{"keep.kestrune"});
    EXPECT_THROW(SolutionFileWriter((m_dir / "no-such-dir" / "x.kestrune").string(), m_header), SolutionFileError);
}

// A save cancelled from outside gives up at its next write, or at the commit before the rename:
// the earlier file stays, nothing is left beside it.
TEST_F(SolutionFileTest, ACancelledSaveLeavesTheEarlierFileIntact) {
    const fs::path p = write("keep.kestrune");
    const std::string before = slurp(p);
    for (const bool beforeCommit : {false, true}) {
        SCOPED_TRACE(beforeCommit ? "cancelled before the commit" : "cancelled mid-body");
        std::atomic<bool> cancel{false};
        {
            SolutionFileWriter w(p.string(), m_header, 1, &cancel);
            w.write(m_body.data(), 1000);
            cancel = true;
            try {
                if (beforeCommit) {
                    cancel = false;
                    w.write(m_body.data() + 1000, m_body.size() - 1000);
                    cancel = true;
                    w.commit();
                } else {
                    w.write(m_body.data() + 1000, 1000);
                }
                FAIL() << "expected SolutionFileError";
            } catch (const SolutionFileError& e) {
                EXPECT_STREQ(e.what(), "the save was cancelled");
            }
        }
        EXPECT_EQ(slurp(p), before);
        EXPECT_EQ(files(), std::vector<fs::path>{"keep.kestrune"});
    }
}

// The rename that puts a saved file in place is itself flushed to disk: the directory is synced
// once the new file has its name, or a power cut could bring the earlier file back.
TEST_F(SolutionFileTest, TheRenameReachesTheDiskWithTheFile) {
    const fs::path p = m_dir / "durable.kestrune";
    const testing::DirectorySyncWatch watch(p);
    write("durable.kestrune");
    EXPECT_TRUE(watch.synced(m_dir)) << "no fsync of " << m_dir << " after the file took its name";
}

TEST(Crc32Test, MatchesTheStandardCheckValueInAnyPieces) {
    const std::string text = "123456789";
    EXPECT_EQ(crc32Update(0, text.data(), text.size()), 0xCBF43926u);
    std::uint32_t crc = 0;
    // Single bytes never fill a group of eight, while the call above has one full group and a byte
    // over; both must agree.
    for (const char c : text) crc = crc32Update(crc, &c, 1);
    EXPECT_EQ(crc, 0xCBF43926u);
    std::vector<unsigned char> big(1000);
    std::iota(big.begin(), big.end(), 0);
    // Neither 333 nor 667 is a multiple of eight, so both calls end in a partial group and the
    // second starts at an odd offset.
    EXPECT_EQ(crc32Update(crc32Update(0, big.data(), 333), big.data() + 333, 667), crc32Update(0, big.data(), 1000));
}

}  // namespace
}  // namespace Kestrune
