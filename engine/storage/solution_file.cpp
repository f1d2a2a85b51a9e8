#include "engine/storage/solution_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace Kestrune {
namespace {

// The carriage return and line feed at the end make a file whose line endings were converted fail
// the comparison.
constexpr std::array<unsigned char, 8> kMagic{0x89, 'K', 'S', 'T', 'R', 'N', '\r', '\n'};
// 8 + 4 + 4 = 16 bytes, so the version sits at offset 8 and the header length at offset 12, where
// the reader looks for them.
constexpr std::size_t kPrefixBytes = kMagic.size() + 4 + 4;  // magic, version, header length
constexpr std::size_t kTrailerBytes = 8 + 4;                 // body length, checksum
constexpr std::size_t kChunk = 1u << 20;

// Eight tables for slicing by eight.
const std::array<std::array<std::uint32_t, 256>, 8>& crcTables() {
    // Built once, on the first call; initialisation of a local static is thread-safe.
    static const auto tables = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Bitwise CRC-32 with the reflected polynomial: the lowest bit is handled first, hence
            // the right shifts.
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            // t[s][i] is the effect of byte i followed by s zero bytes. It builds on t[s - 1][i]
            // and on any entry of t[0], so t[0] must be complete before this loop starts.
            for (std::size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        }
        return t;
    }();
    return tables;
}

// Reads errno, so call it before anything else can overwrite the failed call's code.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " '" + path + "': " + std::strerror(errno);
}

void putU32(std::string& out, std::uint32_t v) {
    // Lowest byte first whatever the machine's own byte order: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void putString(std::string& out, const std::string& s) {
    // The length goes in front instead of a terminator, so the text may hold zero bytes.
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

std::uint64_t getLE(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    // Starts at the last byte, the most significant one: 34 12 gives 0x12, then 0x1234. The result
    // holds at most 8 bytes.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::string encodeHeader(const SolutionHeader& h) {
    std::string out;
    putString(out, h.applicationVersion);
    putString(out, h.spotPayload);
    out.push_back(static_cast<char>(h.isomorphism ? 1 : 0));
    out.push_back(static_cast<char>(h.kind));
    putU64(out, h.iterations);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &h.exploitability, sizeof bits);
    putU64(out, bits);
    putU64(out, h.decisionNodes);
    putU64(out, h.rawBodyBytes);
    const TreeFingerprint tree = h.tree.value_or(TreeFingerprint{});
    for (const std::uint64_t v :
         {tree.decisionNodes, tree.chanceNodes, tree.terminalNodes, tree.actionHandEntries, tree.bufferBytes}) {
        putU64(out, v);
    }
    return out;
}

// Reads the header fields of a file of format version from bytes, refusing anything that runs
// past its end.
SolutionHeader decodeHeader(const std::vector<unsigned char>& bytes, std::uint32_t version) {
    std::size_t at = 0;
    const auto need = [&](std::size_t n, const char* what) {
        if (bytes.size() - at < n) throw SolutionFileError(std::string("corrupt header: ") + what + " runs past its end");
    };
    const auto takeString = [&](const char* what) {
        need(4, what);
        const std::uint64_t n = getLE(bytes.data() + at, 4);
        at += 4;
        need(n, what);
        std::string s(reinterpret_cast<const char*>(bytes.data() + at), n);
        at += n;
        return s;
    };
    SolutionHeader h;
    h.applicationVersion = takeString("the application version");
    h.spotPayload = takeString("the spot");
    need(2 + 4 * 8, "the solve state");
    const unsigned iso = bytes[at++];
    const unsigned kind = bytes[at++];
    if (iso > 1) throw SolutionFileError("corrupt header: isomorphism flag " + std::to_string(iso) + " is not 0 or 1");
    if (kind > 1) throw SolutionFileError("corrupt header: unknown body kind " + std::to_string(kind));
    h.isomorphism = iso == 1;
    h.kind = static_cast<SolutionKind>(kind);
    h.iterations = getLE(bytes.data() + at, 8);
    at += 8;
    const std::uint64_t bits = getLE(bytes.data() + at, 8);
    std::memcpy(&h.exploitability, &bits, sizeof bits);
    at += 8;
    h.decisionNodes = getLE(bytes.data() + at, 8);
    at += 8;
    h.rawBodyBytes = getLE(bytes.data() + at, 8);
    at += 8;
    if (version >= 2) {
        need(5 * 8, "the tree's fingerprint");
        std::uint64_t v[5];
        for (std::uint64_t& x : v) {
            x = getLE(bytes.data() + at, 8);
            at += 8;
        }
        h.tree = TreeFingerprint{v[0], v[1], v[2], v[3], v[4]};
    }
    if (at != bytes.size()) throw SolutionFileError("corrupt header: " + std::to_string(bytes.size() - at) + " unexpected bytes at its end");
    return h;
}

// A file descriptor closed on scope exit.
class Fd {
public:
    explicit Fd(int fd = -1) noexcept : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return m_fd; }
    // Closes the descriptor held so far before taking the new one; -1 stands for holding none.
    void reset(int fd = -1) noexcept {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over without closing it; the caller must close it. commit() uses this
    // to see the result of close.
    int release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Reads exactly n bytes at the current offset; false at end of file.
bool readFully(int fd, void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        // A signal may interrupt the call before any byte arrives; that is no failure, so the same
        // read is tried again.
        if (r < 0 && errno == EINTR) continue;
        // A read error ends here as well as end of file, so callers cannot tell the two apart from
        // the result.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

TreeFingerprint treeFingerprint(const BuildCounters& counters) noexcept {
    return {counters.decisionNodes, counters.chanceNodes, counters.terminalNodes, counters.actionHandEntries,
            counters.bufferBytes};
}

// Can be fed in pieces: start with 0 and pass each result to the next call. The inversion on exit
// is undone by the one on entry, so the pieces give the same value as one call over all bytes.
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t bytes) noexcept {
    const auto& t = crcTables();
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~crc;
    while (bytes >= 8) {
        // Put together byte by byte, which fixes the order on any machine and needs no alignment
        // of p. The first byte has seven more after it in the block and so uses t[7]; the last
        // uses t[0].
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        bytes -= 8;
    }
    while (bytes-- > 0) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

// ---------------------------------------------------------------------------------------------
// Writer

struct SolutionFileWriter::State {
    std::string target;
    std::string temporary;
    Fd fd;
    BrotliEncoderState* encoder = nullptr;
    std::uint64_t announced = 0;
    std::uint64_t written = 0;       // raw body bytes received
    std::uint64_t bodyBytes = 0;     // compressed body bytes written
    std::uint32_t crc = 0;
    bool committed = false;
    const std::atomic<bool>* cancel = nullptr;
    std::vector<unsigned char> out = std::vector<unsigned char>(kChunk);
    // Body bytes gathered for the encoder: at its fastest qualities it compresses whatever one
    // call hands it as a block of its own, so the small pieces of a tree walk (a node's head, a
    // row of values) would cost a block each, in time and in size.
    std::vector<unsigned char> staged;

    // Also runs when the writer's constructor throws, since the state is a fully built member by
    // then. An uncommitted temporary file is removed, after its descriptor is closed.
    ~State() {
        if (encoder != nullptr) BrotliEncoderDestroyInstance(encoder);
        fd.reset();
        if (!committed && !temporary.empty()) ::unlink(temporary.c_str());
    }

    void writeRaw(const void* data, std::size_t n) {
        // Takes in the whole piece up front, so the loop may write it in several parts without
        // counting a byte twice.
        crc = crc32Update(crc, data, n);
        const auto* p = static_cast<const unsigned char*>(data);
        while (n > 0) {
            const ssize_t w = ::write(fd.get(), p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw SolutionFileError(systemError("cannot write", temporary));
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    // Runs the encoder until it has taken all input and given out all pending output. With FINISH
    // it goes on until the stream's end has been written. The output buffer is emptied to the file
    // after each round.
    void pump(BrotliEncoderOperation op, const unsigned char* in, std::size_t n) {
        std::size_t availableIn = n;
        const std::uint8_t* nextIn = in;
        while (true) {
            std::size_t availableOut = out.size();
            std::uint8_t* nextOut = out.data();
            if (!BrotliEncoderCompressStream(encoder, op, &availableIn, &nextIn, &availableOut, &nextOut, nullptr)) {
                throw SolutionFileError("the compressor failed while writing '" + temporary + "'");
            }
            const std::size_t produced = out.size() - availableOut;
            if (produced > 0) {
                writeRaw(out.data(), produced);
                // Only compressed bytes count here; prefix, header and trailer go through writeRaw
                // directly, so this is the body length for the trailer.
                bodyBytes += produced;
            }
            const bool drained = availableIn == 0 && !BrotliEncoderHasMoreOutput(encoder);
            if (op == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(encoder) != 0 : drained) return;
        }
    }

    void checkCancel() const {
        if (cancel != nullptr && cancel->load()) throw SolutionFileError("the save was cancelled");
    }

    void stage(const unsigned char* in, std::size_t n) {
        while (n > 0) {
            // Large input skips the staging buffer, but only when that is empty, or bytes would
            // change order. With 100 bytes staged and 3 MiB arriving, 1 MiB - 100 fills the
            // buffer, which is flushed; the other 2 MiB + 100 go straight to the encoder.
            if (staged.empty() && n >= kChunk) {
                pump(BROTLI_OPERATION_PROCESS, in, n);
                return;
            }
            const std::size_t piece = std::min(n, kChunk - staged.size());
            staged.insert(staged.end(), in, in + piece);
            in += piece;
            n -= piece;
            if (staged.size() == kChunk) flushStaged();
        }
    }

    void flushStaged() {
        if (staged.empty()) return;
        pump(BROTLI_OPERATION_PROCESS, staged.data(), staged.size());
        // Keeps the reserved capacity, so the buffer is not allocated again for each chunk.
        staged.clear();
    }
};

SolutionFileWriter::SolutionFileWriter(const std::string& path, const SolutionHeader& header, int quality,
                                       const std::atomic<bool>* cancel)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.target = path;
    s.cancel = cancel;
    s.announced = header.rawBodyBytes;
    std::random_device device;
    for (int attempt = 0; attempt < 8 && s.fd.get() < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(device()));
        s.temporary = path + suffix;
        s.fd.reset(::open(s.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (s.fd.get() < 0 && errno != EEXIST) break;
    }
    if (s.fd.get() < 0) {
        const std::string message = systemError("cannot create a file beside", path);
        s.temporary.clear();
        throw SolutionFileError(message);
    }
    s.staged.reserve(kChunk);
    s.encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    if (s.encoder == nullptr) throw SolutionFileError("cannot start the compressor");
    BrotliEncoderSetParameter(s.encoder, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
    BrotliEncoderSetParameter(s.encoder, BROTLI_PARAM_LGWIN, 22);

    const std::string encoded = encodeHeader(header);
    std::string prefix(reinterpret_cast<const char*>(kMagic.data()), kMagic.size());
    putU32(prefix, kSolutionFormatVersion);
    putU32(prefix, static_cast<std::uint32_t>(encoded.size()));
    prefix += encoded;
    s.writeRaw(prefix.data(), prefix.size());
}

// Defined here because State is an incomplete type outside this file and unique_ptr needs the full
// type to delete it.
SolutionFileWriter::~SolutionFileWriter() = default;

void SolutionFileWriter::write(const void* data, std::size_t bytes) {
    State& s = *m_state;
    if (s.committed) throw SolutionFileError("the solution file is already complete");
    s.checkCancel();
    if (bytes > s.announced - s.written) {
        throw SolutionFileError("more body bytes than the header announces (" + std::to_string(s.announced) + ")");
    }
    s.written += bytes;
    s.stage(static_cast<const unsigned char*>(data), bytes);
}

void SolutionFileWriter::commit() {
    State& s = *m_state;
    if (s.committed) return;
    if (s.written != s.announced) {
        throw SolutionFileError("the body holds " + std::to_string(s.written) + " bytes, the header announces " +
                                std::to_string(s.announced));
    }
    s.flushStaged();
    s.pump(BROTLI_OPERATION_FINISH, nullptr, 0);
    std::string trailer;
    putU64(trailer, s.bodyBytes);
    s.writeRaw(trailer.data(), trailer.size());
    std::string checksum;
    putU32(checksum, s.crc);
    s.writeRaw(checksum.data(), checksum.size());
    if (::fsync(s.fd.get()) != 0) throw SolutionFileError(systemError("cannot flush", s.temporary));
    if (::close(s.fd.release()) != 0) throw SolutionFileError(systemError("cannot close", s.temporary));
    // The last moment the target is still the earlier file.
    s.checkCancel();
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
        throw SolutionFileError(systemError("cannot replace", s.target));
    }
    s.committed = true;
    // The new name lives in the directory: until the directory reaches the disk, a power cut can
    // bring the earlier file back (or leave none). The file itself is complete either way.
    const std::string directory = s.target.find('/') == std::string::npos
                                      ? std::string(".")
                                      : s.target.substr(0, std::max<std::size_t>(s.target.rfind('/'), 1));
    // A directory that cannot be opened for reading, or a file system that does not sync
    // directories (EINVAL), leaves nothing more to do; a failing flush is reported.
    const Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) {
        throw SolutionFileError(systemError("saved, but cannot flush to disk the directory of", s.target));
    }
}

// ---------------------------------------------------------------------------------------------
// Reader

struct SolutionFileReader::State {
    std::string path;
    Fd fd;
    SolutionHeader header;
    std::uint64_t bodyOffset = 0;
    std::uint64_t bodyBytes = 0;
    std::uint64_t consumed = 0;  // compressed bytes fed to the decoder
    std::uint64_t produced = 0;  // raw bytes handed out
    BrotliDecoderState* decoder = nullptr;
    std::vector<unsigned char> in = std::vector<unsigned char>(kChunk);
    std::size_t inAvailable = 0;
    const unsigned char* inNext = nullptr;
    // Body bytes decoded ahead of the caller, for small reads (a node's head, a row of values):
    // every call into the decoder costs, whatever it yields. decoded = produced + ahead's part.
    std::vector<unsigned char> ahead = std::vector<unsigned char>(kChunk);
    // Bytes from aheadBegin up to but not including aheadEnd are decoded and not yet handed out;
    // equal values mean there are none.
    std::size_t aheadBegin = 0;
    std::size_t aheadEnd = 0;
    std::uint64_t decoded = 0;

    ~State() {
        if (decoder != nullptr) BrotliDecoderDestroyInstance(decoder);
    }

    // Decodes exactly n more body bytes into out.
    void decode(std::uint8_t* out, std::size_t n) {
        // The decoder sees room for exactly n bytes and pauses there, keeping its place for the
        // next call.
        std::size_t availableOut = n;
        while (availableOut > 0) {
            const BrotliDecoderResult r =
                BrotliDecoderDecompressStream(decoder, &inAvailable, &inNext, &availableOut, &out, nullptr);
            if (r == BROTLI_DECODER_RESULT_ERROR) {
                throw SolutionFileError(std::string("corrupt body: ") +
                                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder)));
            }
            if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && !refill()) {
                throw SolutionFileError("truncated: the body ends early in '" + path + "'");
            }
            // The stream has ended with output still owed, so asking again would never produce it.
            if (r == BROTLI_DECODER_RESULT_SUCCESS && availableOut > 0) {
                throw SolutionFileError("corrupt body: it holds fewer bytes than the header announces");
            }
        }
        decoded += n;
    }

    // Serves both the constructor and rewind(). A decoder cannot step back, so a new one replaces
    // it and every position is reset with it.
    void restart() {
        if (decoder != nullptr) BrotliDecoderDestroyInstance(decoder);
        decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        if (decoder == nullptr) throw SolutionFileError("cannot start the decompressor");
        // Needed the first time too: checking the file has left the offset at its end.
        if (::lseek(fd.get(), static_cast<off_t>(bodyOffset), SEEK_SET) < 0) {
            throw SolutionFileError(systemError("cannot read", path));
        }
        consumed = 0;
        produced = 0;
        decoded = 0;
        aheadBegin = 0;
        aheadEnd = 0;
        inAvailable = 0;
        inNext = in.data();
    }

    // Overwrites the input buffer, so it may be called only when the decoder has used all of it.
    // The size is capped at the compressed bytes left, which keeps the trailer away from the
    // decoder.
    bool refill() {
        const std::uint64_t left = bodyBytes - consumed;
        if (left == 0) return false;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        if (!readFully(fd.get(), in.data(), n)) throw SolutionFileError("truncated: the body ends early in '" + path + "'");
        consumed += n;
        inAvailable = n;
        inNext = in.data();
        return true;
    }
};

SolutionFileReader::SolutionFileReader(const std::string& path) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.path = path;
    s.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (s.fd.get() < 0) throw SolutionFileError(systemError("cannot open", path));
    struct stat st {};
    if (::fstat(s.fd.get(), &st) != 0) throw SolutionFileError(systemError("cannot read", path));
    if (!S_ISREG(st.st_mode)) throw SolutionFileError("'" + path + "' is not a regular file");
    const auto fileBytes = static_cast<std::uint64_t>(st.st_size);

    std::array<unsigned char, kPrefixBytes> prefix{};
    if (fileBytes < kMagic.size() || !readFully(s.fd.get(), prefix.data(), kMagic.size()) ||
        std::memcmp(prefix.data(), kMagic.data(), kMagic.size()) != 0) {
        throw SolutionFileError("'" + path + "' is not a Kestrune solution file");
    }
    if (!readFully(s.fd.get(), prefix.data() + kMagic.size(), kPrefixBytes - kMagic.size())) {
        throw SolutionFileError("truncated: '" + path + "' ends inside its header");
    }
    const auto version = static_cast<std::uint32_t>(getLE(prefix.data() + 8, 4));
    if (version > kSolutionFormatVersion) {
        throw SolutionFileError("'" + path + "' has format version " + std::to_string(version) +
                                ", newer than this version of Kestrune reads (" +
                                std::to_string(kSolutionFormatVersion) + ")");
    }
    if (version == 0) throw SolutionFileError("'" + path + "' has format version 0, which does not exist");
    const auto headerBytes = static_cast<std::uint32_t>(getLE(prefix.data() + 12, 4));
    if (headerBytes > kMaxHeaderBytes) {
        throw SolutionFileError("corrupt header: " + std::to_string(headerBytes) + " bytes is more than the " +
                                std::to_string(kMaxHeaderBytes) + " a header may hold");
    }
    if (fileBytes < kPrefixBytes + std::uint64_t{headerBytes} + kTrailerBytes) {
        throw SolutionFileError("truncated: '" + path + "' is " + std::to_string(fileBytes) + " bytes, too short for its header");
    }
    std::vector<unsigned char> header(headerBytes);
    if (!readFully(s.fd.get(), header.data(), headerBytes)) throw SolutionFileError("truncated: '" + path + "' ends inside its header");

    // The checksum covers the whole file; check it before anything of the header is believed.
    std::uint32_t crc = crc32Update(0, prefix.data(), prefix.size());
    crc = crc32Update(crc, header.data(), header.size());
    s.bodyOffset = kPrefixBytes + headerBytes;
    std::uint64_t left = fileBytes - s.bodyOffset - kTrailerBytes;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, s.in.size()));
        if (!readFully(s.fd.get(), s.in.data(), n)) throw SolutionFileError("truncated: '" + path + "' shrank while being read");
        crc = crc32Update(crc, s.in.data(), n);
        left -= n;
    }
    std::array<unsigned char, kTrailerBytes> trailer{};
    if (!readFully(s.fd.get(), trailer.data(), trailer.size())) throw SolutionFileError("truncated: '" + path + "' has no trailer");
    crc = crc32Update(crc, trailer.data(), 8);
    const std::uint64_t bodyBytes = getLE(trailer.data(), 8);
    const auto stored = static_cast<std::uint32_t>(getLE(trailer.data() + 8, 4));
    if (bodyBytes != fileBytes - s.bodyOffset - kTrailerBytes) {
        throw SolutionFileError("truncated: '" + path + "' should hold a body of " + std::to_string(bodyBytes) +
                                " bytes but holds " + std::to_string(fileBytes - s.bodyOffset - kTrailerBytes));
    }
    if (crc != stored) throw SolutionFileError("checksum mismatch: '" + path + "' is corrupted");
    s.bodyBytes = bodyBytes;
    s.header = decodeHeader(header, version);
    s.restart();
}

SolutionFileReader::~SolutionFileReader() = default;

// The reference is valid for as long as the reader lives; rewind() does not change the header.
const SolutionHeader& SolutionFileReader::header() const noexcept { return m_state->header; }

void SolutionFileReader::read(void* data, std::size_t bytes) {
    // Reads at least this long go straight from the decoder to the caller.
    constexpr std::size_t kDirect = 64u << 10;
    State& s = *m_state;
    if (bytes > s.header.rawBodyBytes - s.produced) {
        throw SolutionFileError("corrupt body: more data asked for than the header announces");
    }
    auto* out = static_cast<std::uint8_t*>(data);
    // What is decoded ahead goes out first. For a read of 5 with 2 ahead, 2 are copied and 3 are
    // left; ahead is filled again, 3 more are copied and aheadBegin becomes 3.
    const std::size_t taken = std::min(bytes, s.aheadEnd - s.aheadBegin);
    if (taken > 0) std::memcpy(out, s.ahead.data() + s.aheadBegin, taken);
    s.aheadBegin += taken;
    const std::size_t left = bytes - taken;
    // Decoding past the ahead buffer keeps the order, because left is above 0 only once that
    // buffer is empty.
    if (left >= kDirect) {
        s.decode(out + taken, left);
    } else if (left > 0) {
        // The part ahead is used up; what is left of the body is at least left.
        const auto fill =
            static_cast<std::size_t>(std::min<std::uint64_t>(s.ahead.size(), s.header.rawBodyBytes - s.decoded));
        // fill stops at the announced size, so reading ahead near the end does not ask the decoder
        // for bytes that do not exist.
        s.decode(s.ahead.data(), fill);
        std::memcpy(out + taken, s.ahead.data(), left);
        s.aheadBegin = left;
        s.aheadEnd = fill;
    }
    s.produced += bytes;
}

// Call it once the whole body is read. It confirms that the compressed stream stops exactly there,
// which read() cannot see, since it stops at the announced size.
void SolutionFileReader::finish() {
    State& s = *m_state;
    if (s.produced != s.header.rawBodyBytes) {
        throw SolutionFileError("corrupt body: " + std::to_string(s.header.rawBodyBytes - s.produced) + " bytes were not read");
    }
    std::uint8_t probe = 0;
    std::uint8_t* out = &probe;
    // Room for one byte lets the decoder reach the end of the stream and exposes a surplus: if the
    // byte gets filled, the body is longer than announced.
    std::size_t availableOut = 1;
    while (true) {
        const BrotliDecoderResult r = BrotliDecoderDecompressStream(s.decoder, &s.inAvailable, &s.inNext, &availableOut, &out, nullptr);
        if (r == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && s.refill()) continue;
        throw SolutionFileError("corrupt body: it holds more bytes than the header announces or ends early");
    }
    // Three ways to have too much: an extra raw byte, input left in the buffer after the stream's
    // end, or compressed bytes not yet fetched from the file.
    if (availableOut != 1 || s.inAvailable != 0 || s.consumed != s.bodyBytes) {
        throw SolutionFileError("corrupt body: data after the end of the compressed stream");
    }
}

// Allows a second pass over the body, for instance one to check it and one to load it. The file is
// not checksummed again.
void SolutionFileReader::rewind() { m_state->restart(); }

}  // namespace Kestrune
