// File operations of TwoPlusTwoAdapter: the raw hand-rank table and the Brotli-compressed
// identifier list, both little-endian arrays without a header.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "engine/evaluation/crc32.h"
#include "engine/evaluation/partial_hand_id.h"
#include "engine/evaluation/two_plus_two_adapter.h"
#include "engine/base/log.h"

namespace Kestrune {
namespace {

static_assert(std::endian::native == std::endian::little, "the table files are the in-memory arrays, little-endian");

constexpr std::size_t kTableBytes = TwoPlusTwoAdapter::kTableSize * sizeof(std::int32_t);
constexpr std::size_t kIdBytes = static_cast<std::size_t>(TwoPlusTwoAdapter::kNumIdEntries) * sizeof(std::int64_t);
constexpr int kBrotliQuality = 11;
constexpr int kBrotliWindow = 22;

void requirePath(const std::string& path) {
    if (path.empty()) throw std::invalid_argument("Path cannot be empty.s");
}

// Bytes read from in until count or the end of the file.
std::size_t readUpTo(std::ifstream& in, char* into, std::size_t count) {
    in.read(into, static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(in.gcount());
}

// A complete identifier list: the empty hand first, then strictly ascending well-formed
// identifiers of up to six cards, then 0.
bool isIdList(const std::int64_t* ids) {
    if (ids[0] != 0 || ids[TwoPlusTwoAdapter::kNumUsedIds] != 0) return false;
    for (std::int32_t k = 1; k < TwoPlusTwoAdapter::kNumUsedIds; ++k) {
        if (ids[k] <= ids[k - 1] || !detail::isWellFormedId(ids[k], 6)) return false;
    }
    return true;
}

}  // namespace

void TwoPlusTwoAdapter::saveTable(const std::string& path) const {
    requirePath(path);
    const TableWalk walk = table();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Hand Ranks Save Failed");
    out.write(reinterpret_cast<const char*>(walk.handRanks()), static_cast<std::streamsize>(kTableBytes));
    out.close();
    if (!out) throw std::runtime_error("Hand Ranks Save Failed");
}

void TwoPlusTwoAdapter::saveIDsTable(const std::string& path) const {
    requirePath(path);
    if (m_numIDs.load() != kNumUsedIds) {
        throw std::runtime_error("The partial-hand identifier list is incomplete: generate or open it first.");
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("IDs table Save Failed");
    std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(kIdBytes));
    std::size_t compressedSize = compressed.size();
    if (BrotliEncoderCompress(kBrotliQuality, kBrotliWindow, BROTLI_MODE_GENERIC, kIdBytes,
                              reinterpret_cast<const std::uint8_t*>(m_ids.data()), &compressedSize,
                              compressed.data()) == BROTLI_FALSE ||
        compressedSize == 0) {
        throw std::runtime_error("Compression failed.");
    }
    out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressedSize));
    out.close();
    if (!out) throw std::runtime_error("IDs table Save Failed");
}

void TwoPlusTwoAdapter::openTable(const std::string& path) {
    requirePath(path);
    std::lock_guard lock(m_tableMutex);
    if (tableGenerated()) throw std::runtime_error("The hand rank table is already generated.");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::info("Problem opening the Input File!");
        throw std::runtime_error("Hand Ranks Open Failed");
    }
    // Read aside and adopted only once checked: a bad file leaves no table behind.
    auto table = std::make_shared<Table>(kTableSize);
    const bool complete = readUpTo(in, reinterpret_cast<char*>(table->data()), kTableBytes) == kTableBytes;
    if (!complete) {
        Log::info("Problem reading the Input File!");
        throw std::runtime_error("Hand Ranks Read Failed");
    }
    if (Internal::CRC32::lowBytes(table->data(), kTableSize) != kTableChecksum) {
        throw std::runtime_error("Table is corrupt.");
    }
    m_table = std::move(table);
    buildStraightTablesAndPublish();
}

// The list is decoded aside and adopted only when it is exactly a complete list with the right
// checksum, so a bad file never leaves a half-written list behind (generation falls back to the
// first loop, which must start from the evaluator's own list).
void TwoPlusTwoAdapter::openIDsTable(const std::string& path) {
    requirePath(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Problem opening the Input File!");
    std::vector<char> compressed(kIdBytes, 0);
    const std::size_t fileBytes = readUpTo(in, compressed.data(), compressed.size());

    std::vector<std::int64_t> decoded(kNumIdEntries, 0);
    std::size_t decodedBytes = kIdBytes;
    const BrotliDecoderResult status =
        BrotliDecoderDecompress(fileBytes, reinterpret_cast<const std::uint8_t*>(compressed.data()), &decodedBytes,
                                reinterpret_cast<std::uint8_t*>(decoded.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decodedBytes != kIdBytes ||
        Internal::CRC32::lowBytes(decoded.data(), decoded.size()) != kIdsChecksum || !isIdList(decoded.data())) {
        throw std::runtime_error("Checksum failed, tables corrupt.");
    }
    std::memcpy(m_ids.data(), decoded.data(), kIdBytes);
    m_numIDs.store(kNumUsedIds);
    m_maxID.store(m_ids[kNumUsedIds - 1]);
}

}  // namespace Kestrune
