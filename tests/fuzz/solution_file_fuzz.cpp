// Fuzzes the solution-file reader: header, sizes, checksum and the compressed body. The first
// byte picks how the rest is used: as the file itself, or with its last four bytes replaced by
// the checksum of the others, so that mutations get past the checksum into the header and the
// body. Whatever the file holds, the reader answers or refuses with SolutionFileError; it never
// crashes, hangs or reads past what it announces.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/storage/solution_file.h"

namespace {

std::string scratchFile() {
    return "/tmp/kestrune-solution-fuzz-" + std::to_string(::getpid()) + ".kestrune";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) != 0 && file.size() >= 4) {
        const std::uint32_t crc = Kestrune::crc32Update(0, file.data(), file.size() - 4);
        for (int i = 0; i < 4; ++i) file[file.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    const std::string path = scratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    try {
        Kestrune::SolutionFileReader reader(path);
        // Bounded: a tiny stream may announce or expand to gigabytes.
        std::vector<unsigned char> chunk(4096);
        std::uint64_t left = std::min<std::uint64_t>(reader.header().rawBodyBytes, 1u << 20);
        while (left > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            reader.read(chunk.data(), n);
            left -= n;
        }
        if (reader.header().rawBodyBytes <= (1u << 20)) reader.finish();
    } catch (const Kestrune::SolutionFileError&) {
    }
    std::remove(path.c_str());
    return 0;
}
