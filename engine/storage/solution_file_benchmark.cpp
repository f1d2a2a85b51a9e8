// What saving and opening a solution may cost: the body's bytes once through Brotli at its fastest
// setting, in memory (the yardstick), and through the solution file's writer and reader (the
// same bytes with the file, its checksum and the atomic rename around them).
//
// usage: solution_file_benchmark [--body FILE.kestrune | --bytes N] [benchmark flags]
//   --body: the bytes are the decompressed body of that solution file (a full one holds every
//           regret, strategy sum and value of its tree: about the tree's node memory);
//   --bytes: N bytes of noisy floats, like learning buffers (default 64 MiB).
// Each benchmark reports bytes_per_second over the raw bytes, and the compressed size.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/solution_file.h"

namespace Kestrune {
namespace {

// The streaming granularity of the solution file's own reader and writer.
constexpr std::size_t kChunk = 1u << 20;

std::vector<unsigned char>& rawBytes() {
    static std::vector<unsigned char> bytes;
    return bytes;
}

// Quality 0 stream of rawBytes(), made once for the read benchmarks.
const std::vector<unsigned char>& compressedBytes();

// Streams in through a quality 0 encoder in kChunk pieces; each output piece goes to sink.
template <typename Sink>
void compressFastest(const std::vector<unsigned char>& in, Sink&& sink) {
    BrotliEncoderState* encoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_QUALITY, 0);
    BrotliEncoderSetParameter(encoder, BROTLI_PARAM_LGWIN, 22);
    std::vector<unsigned char> out(kChunk);
    std::size_t offset = 0;
    while (true) {
        const std::size_t piece = std::min(kChunk, in.size() - offset);
        const BrotliEncoderOperation op =
            offset + piece == in.size() ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        std::size_t availableIn = piece;
        const std::uint8_t* nextIn = in.data() + offset;
        while (true) {
            std::size_t availableOut = out.size();
            std::uint8_t* nextOut = out.data();
            if (!BrotliEncoderCompressStream(encoder, op, &availableIn, &nextIn, &availableOut, &nextOut, nullptr)) {
                BrotliEncoderDestroyInstance(encoder);
                throw std::runtime_error("the compressor failed");
            }
            sink(out.data(), out.size() - availableOut);
            const bool done = op == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(encoder) != 0
                                                            : availableIn == 0 && !BrotliEncoderHasMoreOutput(encoder);
            if (done) break;
        }
        offset += piece;
        if (op == BROTLI_OPERATION_FINISH) break;
    }
    BrotliEncoderDestroyInstance(encoder);
}

const std::vector<unsigned char>& compressedBytes() {
    static const std::vector<unsigned char> compressed = [] {
        std::vector<unsigned char> c;
        compressFastest(rawBytes(), [&](const unsigned char* p, std::size_t n) { c.insert(c.end(), p, p + n); });
        return c;
    }();
    return compressed;
}

void reportBytes(benchmark::State& state, std::uint64_t compressed) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rawBytes().size()));
    state.counters["raw_bytes"] = static_cast<double>(rawBytes().size());
    state.counters["compressed_bytes"] = static_cast<double>(compressed);
}

// The yardstick of a save: every raw byte through the fastest encoder, the output dropped.
void BM_BrotliFastestWrite(benchmark::State& state) {
    std::uint64_t produced = 0;
    for (auto _ : state) {
        produced = 0;
        compressFastest(rawBytes(), [&](const unsigned char*, std::size_t n) { produced += n; });
        benchmark::DoNotOptimize(produced);
    }
    reportBytes(state, produced);
}

// The yardstick of an open: the fastest encoder's stream decoded into one kChunk buffer.
void BM_BrotliFastestRead(benchmark::State& state) {
    const std::vector<unsigned char>& in = compressedBytes();
    std::vector<unsigned char> out(kChunk);
    for (auto _ : state) {
        BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        std::size_t availableIn = in.size();
        const std::uint8_t* nextIn = in.data();
        std::uint64_t total = 0;
        BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            std::size_t availableOut = out.size();
            std::uint8_t* nextOut = out.data();
            r = BrotliDecoderDecompressStream(decoder, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            total += out.size() - availableOut;
        }
        BrotliDecoderDestroyInstance(decoder);
        if (r != BROTLI_DECODER_RESULT_SUCCESS || total != rawBytes().size()) {
            state.SkipWithError("the stream did not decode to the raw bytes");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportBytes(state, in.size());
}

std::string scratchFile() {
    return (std::filesystem::temp_directory_path() / "solution_file_benchmark.kestrune").string();
}

SolutionHeader scratchHeader() {
    SolutionHeader header;
    header.applicationVersion = "benchmark";
    header.spotPayload = "{}";
    header.rawBodyBytes = rawBytes().size();
    return header;
}

// The file layer of a save at the quality saves use: the same bytes, written in kChunk pieces.
void BM_SolutionFileWrite(benchmark::State& state) {
    const std::vector<unsigned char>& raw = rawBytes();
    for (auto _ : state) {
        SolutionFileWriter writer(scratchFile(), scratchHeader(), 0);
        for (std::size_t offset = 0; offset < raw.size(); offset += kChunk) {
            writer.write(raw.data() + offset, std::min(kChunk, raw.size() - offset));
        }
        writer.commit();
    }
    reportBytes(state, std::filesystem::file_size(scratchFile()));
}

// The file layer of an open: the checksum pass over the file, then the body decoded.
void BM_SolutionFileRead(benchmark::State& state) {
    {
        SolutionFileWriter writer(scratchFile(), scratchHeader(), 0);
        writer.write(rawBytes().data(), rawBytes().size());
        writer.commit();
    }
    std::vector<unsigned char> out(kChunk);
    for (auto _ : state) {
        SolutionFileReader reader(scratchFile());
        for (std::size_t offset = 0; offset < rawBytes().size(); offset += kChunk) {
            reader.read(out.data(), std::min(kChunk, rawBytes().size() - offset));
        }
        reader.finish();
        benchmark::DoNotOptimize(out.data());
    }
    reportBytes(state, std::filesystem::file_size(scratchFile()));
    std::filesystem::remove(scratchFile());
}

BENCHMARK(BM_BrotliFastestWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrotliFastestRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SolutionFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SolutionFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void loadBody(const std::string& path) {
    SolutionFileReader reader(path);
    rawBytes().resize(reader.header().rawBodyBytes);
    for (std::size_t offset = 0; offset < rawBytes().size(); offset += kChunk) {
        reader.read(rawBytes().data() + offset, std::min(kChunk, rawBytes().size() - offset));
    }
    reader.finish();
}

// Learning-buffer-like floats: signed, spread over several magnitudes, fixed seed.
void makeNoise(std::uint64_t bytes) {
    std::mt19937_64 random(42);
    std::normal_distribution<float> value(0.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-8, 8);
    rawBytes().resize(bytes - bytes % sizeof(float));
    for (std::size_t i = 0; i < rawBytes().size(); i += sizeof(float)) {
        const float f = std::ldexp(value(random), scale(random));
        std::memcpy(rawBytes().data() + i, &f, sizeof f);
    }
}

}  // namespace
}  // namespace Kestrune

int main(int argc, char** argv) {
    std::vector<char*> rest{argv[0]};
    std::string body;
    std::uint64_t bytes = 64u << 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--body" && i + 1 < argc) {
            body = argv[++i];
        } else if (a == "--bytes" && i + 1 < argc) {
            bytes = std::stoull(argv[++i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    try {
        if (!body.empty()) {
            Kestrune::loadBody(body);
        } else {
            Kestrune::makeNoise(bytes);
        }
    } catch (const std::exception& e) {
        std::cerr << "solution_file_benchmark: " << e.what() << '\n';
        return 2;
    }
    if (Kestrune::rawBytes().empty()) {
        std::cerr << "solution_file_benchmark: no bytes to measure\n";
        return 2;
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
