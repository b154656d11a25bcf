// Throughput of the installer's decoder on the demo archive, and of the
// encoder that made it.
#include "archive_format.h"
#include "codec.h"
#include "lh5_encoder.h"

#include <benchmark/benchmark.h>
#include <lhasa.h>

#include <cstring>

#include <algorithm>
#include <string>

using namespace pack;

namespace {

struct Demo {
    Bytes file;
    std::vector<ArchiveEntry> entries;
    uint64_t unpacked = 0;
    Demo() : file(read_file(DEMO_SETUP)), entries(walk_archive(file)) {
        for (const ArchiveEntry& e : entries)
            unpacked += e.unpacked_size;
    }
};

const Demo& demo() {
    static const Demo d;
    return d;
}

// Every entry of the demo through decode_start/decode_block, as the
// installer unpacks it; with_crc adds the CRC-16 of the result.
void decode_demo(benchmark::State& state, bool with_crc) {
    const Demo& d = demo();
    Bytes out;
    std::string error;
    for (auto _ : state) {
        for (const ArchiveEntry& e : d.entries) {
            if (e.method() != METHOD_LH5)
                continue;
            if (!lh5_decode(d.file.data() + e.data_offset, e.packed_size, e.unpacked_size, out,
                            error))
                state.SkipWithError(error.c_str());
            if (with_crc && crc16(out.data(), out.size()) != e.file_crc)
                state.SkipWithError(("CRC mismatch in " + e.name).c_str());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.unpacked));
}

void BM_DecodeDemo(benchmark::State& state) {
    decode_demo(state, false);
}
void BM_DecodeDemoWithCrc(benchmark::State& state) {
    decode_demo(state, true);
}

// The installer's CRC-16 alone over the demo's unpacked bytes: the part of
// the two runs above (and of lhasa's) that is not decoding.
void BM_Crc16Demo(benchmark::State& state) {
    const Demo& d = demo();
    std::vector<Bytes> files(d.entries.size());
    std::string error;
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const ArchiveEntry& e = d.entries[i];
        lh5_decode(d.file.data() + e.data_offset, e.packed_size, e.unpacked_size, files[i], error);
    }
    for (auto _ : state)
        for (size_t i = 0; i < files.size(); ++i)
            if (crc16(files[i].data(), files[i].size()) != d.entries[i].file_crc)
                state.SkipWithError("CRC mismatch");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.unpacked));
}

// The same streams through lhasa's lh5 decoder, which keeps the CRC-16 of
// what it decodes as it goes: the counterpart of BM_DecodeDemoWithCrc.
struct LhasaSource {
    const uint8_t* bytes;
    size_t left;
};

size_t lhasa_read(void* buf, size_t buf_len, void* user_data) {
    auto* source = static_cast<LhasaSource*>(user_data);
    size_t n = std::min(buf_len, source->left);
    std::memcpy(buf, source->bytes, n);
    source->bytes += n;
    source->left -= n;
    return n;
}

void BM_LhasaDecodeDemo(benchmark::State& state) {
    const Demo& d = demo();
    char method[] = "-lh5-";
    LHADecoderType* type = lha_decoder_for_name(method);
    Bytes out(1 << 16);
    for (auto _ : state) {
        for (const ArchiveEntry& e : d.entries) {
            if (e.method() != METHOD_LH5)
                continue;
            LhasaSource source{d.file.data() + e.data_offset, e.packed_size};
            LHADecoder* decoder = lha_decoder_new(type, lhasa_read, &source, e.unpacked_size);
            while (lha_decoder_read(decoder, out.data(), out.size()) > 0) {
            }
            if (lha_decoder_get_crc(decoder) != e.file_crc)
                state.SkipWithError(("lhasa: CRC mismatch in " + e.name).c_str());
            lha_decoder_free(decoder);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.unpacked));
}

// The encoder on the demo's unpacked files at each level.
void BM_EncodeDemo(benchmark::State& state) {
    const Demo& d = demo();
    std::vector<Bytes> files;
    std::string error;
    for (const ArchiveEntry& e : d.entries) {
        files.emplace_back();
        lh5_decode(d.file.data() + e.data_offset, e.packed_size, e.unpacked_size, files.back(),
                   error);
    }
    uint64_t packed = 0;
    for (auto _ : state) {
        packed = 0;
        for (const Bytes& f : files)
            packed += lh5_encode(f.data(), f.size(), static_cast<int>(state.range(0))).size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.unpacked));
    state.counters["packed_bytes"] = static_cast<double>(packed);
}

} // namespace

BENCHMARK(BM_DecodeDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDemoWithCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16Demo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LhasaDecodeDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeDemo)->Arg(LEVEL_FAST)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeDemo)
    ->Arg(LEVEL_STRONG)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
