// The solution file: a solved (or partly solved) game tree kept on disk, so that a study session
// survives the process.
//
// Layout, all integers little-endian:
//   magic        8 bytes  89 4B 53 54 52 4E 0D 0A  ("\x89KSTRN\r\n": a text-mode transfer or a
//                         7-bit channel visibly breaks it)
//   version      u32      kSolutionFormatVersion
//   headerBytes  u32      length of the header that follows (at most kMaxHeaderBytes)
//   header       application version (u32 length + UTF-8), spot payload (u32 length + JSON text,
//                exactly as the host takes it), isomorphism u8, kind u8, iterations u64,
//                exploitability f64 (% of the pot), decision nodes u64, raw body bytes u64, then
//                (from version 2) the tree's fingerprint: decision, chance and terminal nodes,
//                action x hand entries and buffer bytes, u64 each (see TreeFingerprint)
//   body         one Brotli stream holding rawBodyBytes bytes (see solution_body.h)
//   trailer      body length u64, CRC-32 u32 over every byte before the CRC
//
// The writer streams into a temporary file beside the target, flushes it to disk and renames it
// over the target, so a crash or a full disk never leaves a half-written file in its place. The
// reader checks magic, version, sizes and the checksum of the whole file before it hands out any
// byte of the body.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/tree/build_counters.h"

namespace Kestrune {

// Version 2: the header carries the tree's fingerprint and bodies no longer carry node values.
// Version 1 files (no fingerprint, values in the body) are still read; see solution_body.h.
inline constexpr std::uint32_t kSolutionFormatVersion = 2;
inline constexpr std::uint32_t kMaxHeaderBytes = 16u << 20;

// Counts of the tree a body was written from, as counting a spot's tree without building it
// finds them (BuildCounters): a spot whose count differs cannot take the body, and that shows
// before anything is built.
struct TreeFingerprint {
    std::uint64_t decisionNodes = 0;      // BuildCounters::decisionNodes
    std::uint64_t chanceNodes = 0;        // BuildCounters::chanceNodes
    std::uint64_t terminalNodes = 0;      // BuildCounters::terminalNodes
    std::uint64_t actionHandEntries = 0;  // sum of A x H over every decision node
    std::uint64_t bufferBytes = 0;        // BuildCounters::bufferBytes: shows the storage mode
    bool operator==(const TreeFingerprint&) const = default;
};

TreeFingerprint treeFingerprint(const BuildCounters& counters) noexcept;

enum class SolutionKind : std::uint8_t {
    FULL = 0,    // regrets and strategy sums: solving can resume exactly
    BROWSE = 1,  // average strategies in 16 bits: for reading only
};

struct SolutionHeader {
    std::string applicationVersion;
    std::string spotPayload;  // the spot as JSON text; the engine keeps it opaque
    bool isomorphism = true;
    SolutionKind kind = SolutionKind::FULL;
    std::uint64_t iterations = 0;
    double exploitability = 0;  // % of the starting pot
    std::uint64_t decisionNodes = 0;
    std::uint64_t rawBodyBytes = 0;
    // Absent in files of format version 1; written as zeros when absent.
    std::optional<TreeFingerprint> tree;
};

// Every refusal of a file the reader cannot take; what() names the problem in one line
// ("not a Kestrune solution file", "truncated: ...", "checksum mismatch: ...").
class SolutionFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Streams the body into a compressed file. Not thread-safe.
class SolutionFileWriter {
public:
    // Opens "<path>.tmp-<random>" beside path; header.rawBodyBytes must be the exact number of
    // bytes the caller will write. Throws SolutionFileError when the file cannot be created.
    // quality: Brotli quality 0 (fastest) .. 11. cancel (may be null, must outlive the writer):
    // once set, the next write() or commit() throws SolutionFileError "the save was cancelled"
    // (the target untouched, the temporary file removed with the writer).
    SolutionFileWriter(const std::string& path, const SolutionHeader& header, int quality = 1,
                       const std::atomic<bool>* cancel = nullptr);
    // Removes the temporary file unless commit() succeeded.
    ~SolutionFileWriter();
    SolutionFileWriter(const SolutionFileWriter&) = delete;
    SolutionFileWriter& operator=(const SolutionFileWriter&) = delete;

    // Appends bytes to the body. Throws SolutionFileError on a write failure (disk full ...).
    void write(const void* data, std::size_t bytes);

    // Finishes the stream, writes the trailer, flushes to disk, renames over the target and
    // flushes the directory (so that a power cut cannot undo the rename). Throws
    // SolutionFileError when fewer or more body bytes were written than announced, on a
    // cancellation, or on any write, flush or rename failure; the target is then untouched.
    void commit();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Reads a file written by SolutionFileWriter. Not thread-safe.
class SolutionFileReader {
public:
    // Reads and checks the header, the trailer and the checksum of the whole file (one pass over
    // it, without decompressing). Throws SolutionFileError naming the problem: cannot open, not
    // ours, a newer format version, truncated, oversized header, checksum mismatch.
    explicit SolutionFileReader(const std::string& path);
    ~SolutionFileReader();
    SolutionFileReader(const SolutionFileReader&) = delete;
    SolutionFileReader& operator=(const SolutionFileReader&) = delete;

    const SolutionHeader& header() const noexcept;

    // Decompresses the next bytes of the body into data. Throws SolutionFileError when the
    // stream is corrupt or ends early. Body bytes can be read again from the start with rewind().
    void read(void* data, std::size_t bytes);
    // Checks that the body has been read exactly to its end (no byte left, stream complete).
    void finish();
    // Starts the body again from its first byte.
    void rewind();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// CRC-32 (IEEE, reflected 0xEDB88320, initial and final inversion), incremental: feed
// crc32Update(crc, ...) starting from 0. Slicing by eight: a few bytes per cycle.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes) noexcept;

}  // namespace Kestrune
