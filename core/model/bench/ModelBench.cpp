// Decoding speed of the two large documents the clients read: a file-targets reply and a status
// with many peers. Run by hand from an optimised build; not a test.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "core/model/Coding.h"
#include "core/model/ValueEquality.h"
#include "core/model/WaitingFile.h"
#include "core/model/crewcfg/Node.h"
#include "core/model/nwkstate/Status.h"

// Every allocation of the process is counted, so that the decoding lines can tell how many each
// record costs.
namespace {
// One counter per thread, so counting needs no atomic. A difference taken around a call covers the
// allocations of the calling thread alone.
thread_local std::uint64_t allocations = 0;
}  // namespace

// Replaces the global allocation function for the whole program. The library's default array form
// forwards to it, so strings, vectors and maps that use the standard allocator are counted as
// well.
void* operator new(std::size_t size) {
    ++allocations;
    // A request for zero bytes asks for one, because malloc(0) may return null and that would be
    // taken for exhausted memory.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
// Replaced together with operator new: a block that came from malloc has to go back through free.
void operator delete(void* block) noexcept {
    std::free(block);
}
// The sized form, which compilers may call when they know the size; free has no use for it.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace {

// The shape of one element of the file-targets reply; the client's own record lives with the
// LocalAPI client, this one only has to read the same bytes.
struct Target {
    // The type is written with its namespace because the member takes the same name inside this
    // struct.
    crewcfg::Node Node;
    std::string PeerAPIURL;
    std::optional<crewcfg::UserProfile> owner;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Node", &Target::Node),
                          model::requiredField("PeerAPIURL", &Target::PeerAPIURL),
                          model::optionalField("owner", &Target::owner)};
    }
    static Target decode(const model::JSONValue& value, model::CodingPath& path) {
        return model::decodeRecord<Target>(value, path);
    }
    // The in-place form that the model's larger records offer too, so that an element can be
    // filled where it already stands.
    static void decodeInto(const model::JSONValue& value, model::CodingPath& path, Target& into) {
        model::decodeRecordInto(value, path, into);
    }
    model::Json encode() const { return model::encodeRecord(*this); }
};

// Builds `count` records and encodes them with the model's own encoder. The values depend on the
// index alone, so two runs with the same count measure the same bytes.
std::string fileTargetsReply(int count) {
    std::vector<Target> targets;
    targets.reserve(count);
    for (int i = 0; i < count; ++i) {
        Target target;
        auto& node = target.Node;
        node.ID = 1000 + i;
        node.StableID = "nStable" + std::to_string(i) + "CNTRL";
        node.Name = "device-" + std::to_string(i) + ".crew.example.test.";
        // Seven users take turns, 40 to 46: record 9 gets 40 + 2 = 42.
        node.User = 40 + i % 7;
        // 64 copies of one letter, chosen by the index: record 27 gets 'b'. That is longer than
        // the inline buffer of the common std::string implementations, so a key costs an
        // allocation.
        node.Key = "nodekey:" + std::string(64, 'a' + i % 26);
        node.KeyExpiry = "2030-01-01T00:00:00Z";
        // The remainder keeps the last IPv4 part within 0 to 255, so record 300 gets 44. The index
        // goes into the IPv6 text in decimal; up to 9999 it fits the four digits of one group.
        node.Addresses = std::vector<std::string>{"198.51.100." + std::to_string(i % 256) + "/32",
                                                  "2001:db8::" + std::to_string(i) + "/128"};
        node.AllowedIPs = node.Addresses;
        node.Hostinfo.OS = i % 2 ? "macOS" : "linux";
        node.Hostinfo.Hostname = "device-" + std::to_string(i);
        node.LastSeen = "2024-06-01T12:00:00Z";
        node.Online = i % 3 == 0;
        node.Capabilities = std::vector<std::string>{"https://example.com/cap/file-sharing"};
        node.ComputedName = "device-" + std::to_string(i);
        node.ComputedNameWithHost = node.ComputedName + " (host)";
        target.PeerAPIURL = "http://198.51.100." + std::to_string(i % 256) + ":41641";
        targets.push_back(std::move(target));
    }
    return model::encodeDocument(targets);
}

// Writes the JSON text by hand instead of encoding a Status, so this input does not depend on the
// encoder. Peers differ in their numbers and names; the other members are the same for all of
// them.
std::string statusDocument(int peers) {
    const auto peerJson = [](int i) {
        return "{\"ID\":\"nP" + std::to_string(i) + "\",\"NodeID\":" + std::to_string(i) +
               ",\"PublicKey\":\"nodekey:" + std::string(64, 'b') + "\",\"HostName\":\"host" +
               std::to_string(i) + "\",\"DNSName\":\"host" + std::to_string(i) +
               ".crew.example.test.\",\"OS\":\"linux\",\"UserID\":" + std::to_string(i % 9) +
               ",\"BrindlemeshIPs\":[\"192.0.2.1\",\"2001:db8::1\"],\"AllowedIPs\":[\"192."
               "0.2.1/32\"],"
               "\"CurAddr\":\"203.0.113.1:41641\",\"Relay\":\"fra\",\"Online\":true,\"ExitNode\":"
               "false,"
               "\"ExitNodeOption\":false,\"PeerAPIURL\":[\"http://192.0.2.1:1234\"],"
               "\"CapMap\":{\"a\":null,\"b\":[1,\"x\"]},\"LastSeen\":\"2024-06-01T12:00:00Z\","
               "\"KeyExpiry\":\"2030-01-01T00:00:00Z\"}";
    };
    std::string text =
        "{\"Version\":\"1.70.0\",\"BackendState\":\"Running\",\"AuthURL\":\"\",\"Peer\":{";
    // The map keys carry the index and are therefore distinct. This matters because a repeated
    // member name would not add another peer.
    for (int i = 0; i < peers; ++i) {
        // The comma goes in front of every peer but the first, since JSON allows none after the
        // last.
        if (i > 0) text += ',';
        text += "\"nodekey:" + std::to_string(i) + "\":" + peerJson(i);
    }
    // `Self` repeats peer 0, so the document holds one more peer object than `peers` says.
    text += "},\"Self\":" + peerJson(0) + "}";
    return text;
}

// Shared by the file-targets benchmarks, so that their times refer to the same number of records
// and can be compared.
constexpr int fileTargets = 10'000;

// `counted` is the sum over all iterations, so it is divided by iterations times records: 600,000
// allocations in 3 iterations of 10,000 records give 20. Call it after the timing loop, when the
// iteration count is complete.
void countAllocations(benchmark::State& state, std::uint64_t counted, std::int64_t records) {
    state.counters["allocs/record"] =
        static_cast<double>(counted) / static_cast<double>(state.iterations() * records);
}

// The vector is destroyed at the end of the loop body, so this time includes freeing the records.
void BM_DecodeFileTargets(benchmark::State& state) {
    const std::string text = fileTargetsReply(static_cast<int>(state.range(0)));
    std::uint64_t counted = 0;
    for (auto _ : state) {
        // The counter is read right before and after the decode, which leaves the library's own
        // allocations between iterations out of the sum.
        const std::uint64_t before = allocations;
        auto targets = model::decodeDocument<std::vector<Target>>(text);
        counted += allocations - before;
        // Marks the result as used, so that the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(targets.data());
    }
    // The total over all iterations, from which the library derives bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    countAllocations(state, counted, state.range(0));
}
BENCHMARK(BM_DecodeFileTargets)->Arg(fileTargets)->Unit(benchmark::kMillisecond);

// The same, with the records freed outside the measured time: decoding alone.
void BM_DecodeFileTargetsKeepingThem(benchmark::State& state) {
    const std::string text = fileTargetsReply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto targets = model::decodeDocument<std::vector<Target>>(text);
        benchmark::DoNotOptimize(targets.data());
        // The records are destroyed while the clock stands. Without this the vector's destructor
        // would do it at the end of the loop body, inside the measured time.
        state.PauseTiming();
        targets = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeFileTargetsKeepingThem)->Arg(fileTargets)->Unit(benchmark::kMillisecond);

// The floor of decoding with these records: the same records copied from decoded ones, with no
// JSON at all (their texts and lists allocated and filled, the records written), freed outside
// the measured time.
void BM_CopyFileTargets(benchmark::State& state) {
    // Decoded once before the loop, so no parsing enters the measurement and the copies start from
    // records as decoding leaves them.
    const auto source = model::decodeDocument<std::vector<Target>>(
        fileTargetsReply(static_cast<int>(state.range(0))));
    std::uint64_t counted = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocations;
        // A deep copy: texts and lists get storage of their own, and those allocations are what is
        // counted here.
        auto targets = source;
        counted += allocations - before;
        benchmark::DoNotOptimize(targets.data());
        state.PauseTiming();
        targets = {};
        state.ResumeTiming();
    }
    countAllocations(state, counted, state.range(0));
}
BENCHMARK(BM_CopyFileTargets)->Arg(fileTargets)->Unit(benchmark::kMillisecond);

void BM_DecodeStatus(benchmark::State& state) {
    const std::string text = statusDocument(static_cast<int>(state.range(0)));
    std::uint64_t counted = 0;
    for (auto _ : state) {
        const std::uint64_t before = allocations;
        auto status = model::decodeDocument<nwkstate::Status>(text);
        counted += allocations - before;
        // Relies on the document's `Peer` member, which statusDocument writes even for zero peers.
        benchmark::DoNotOptimize(status.Peer->size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // The whole document's allocations are divided by the number of peers, so the share of `Self`
    // and of the top-level members is included.
    countAllocations(state, counted, state.range(0));
}
BENCHMARK(BM_DecodeStatus)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The parse alone: simdjson's own parse (the fastest raw parse of the bytes), the strict reader
// (that parse with its checks), and the reader's document turned into a tree (what decoding
// built before it read the reader's document directly).
template <class Document>
void parseOnly(benchmark::State& state, Document makeText, int kind) {
    // `makeText` is called once, before timing starts; building the text is not measured.
    const std::string text = makeText(static_cast<int>(state.range(0)));
    // Lives outside the loop so that simdjson can reuse its buffers from one iteration to the
    // next. Kinds 1 and 2 leave it untouched.
    simdjson::dom::parser parser;
    for (auto _ : state) {
        if (kind == 0) {
            // A view into the parser's own document, valid until the next parse with the same
            // parser.
            simdjson::dom::element root;
            // A nonzero error code is true here and marks the run as failed instead of reporting a
            // time for it.
            if (parser.parse(text).get(root)) state.SkipWithError("not JSON");
            benchmark::DoNotOptimize(root);
        } else if (kind == 1) {
            auto document = platform::foundation::JSONDocument::parse(text);
            benchmark::DoNotOptimize(document.root());
        } else {
            // Any other kind builds the tree, and both building and destroying it are timed.
            auto json = model::JSONParser::parse(text);
            benchmark::DoNotOptimize(json.size());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Kind 0 against kind 1 in the next benchmark, on the same text: the difference is what the strict
// reader adds to the raw parse.
void BM_RawParseFileTargets(benchmark::State& state) {
    parseOnly(state, fileTargetsReply, 0);
}
BENCHMARK(BM_RawParseFileTargets)->Arg(fileTargets)->Unit(benchmark::kMillisecond);

void BM_ReadFileTargets(benchmark::State& state) {
    parseOnly(state, fileTargetsReply, 1);
}
BENCHMARK(BM_ReadFileTargets)->Arg(fileTargets)->Unit(benchmark::kMillisecond);

void BM_RawParseStatus(benchmark::State& state) {
    parseOnly(state, statusDocument, 0);
}
BENCHMARK(BM_RawParseStatus)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_ReadStatus(benchmark::State& state) {
    parseOnly(state, statusDocument, 1);
}
BENCHMARK(BM_ReadStatus)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Kind 2: set against BM_ReadStatus, it shows the cost of building the tree.
void BM_ParseStatusOnly(benchmark::State& state) {
    parseOnly(state, statusDocument, 2);
}
BENCHMARK(BM_ParseStatusOnly)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_EncodeStatus(benchmark::State& state) {
    // Decoded before the loop, so the time is that of encoding alone.
    const auto status =
        model::decodeDocument<nwkstate::Status>(statusDocument(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto text = model::encodeDocument(status);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_EncodeStatus)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Hostile documents: a million levels of nesting is refused at the depth limit, a 100 MB text
// member is read through.
void BM_RejectMillionLevels(benchmark::State& state) {
    // The brackets balance, a million opened and a million closed, so the text is well formed and
    // depth is the reason to refuse it.
    const std::string text = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    for (auto _ : state) {
        // The exception is caught inside the loop, so throwing and catching it are part of the
        // measured time.
        try {
            (void)platform::foundation::JSONDocument::parse(text);
        } catch (const model::DecodingError& error) {
            benchmark::DoNotOptimize(error.kind());
        }
    }
}
BENCHMARK(BM_RejectMillionLevels)->Unit(benchmark::kMicrosecond);

void BM_DecodeHundredMegabyteText(benchmark::State& state) {
    // 100 << 20 is 104,857,600 letters. Both required members of WaitingFile are present, so the
    // record decodes in full.
    const std::string text = "{\"Name\":\"" + std::string(100u << 20, 'x') + "\",\"Size\":1}";
    for (auto _ : state) {
        auto file = model::decodeDocument<WaitingFile>(text);
        benchmark::DoNotOptimize(file.Name.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeHundredMegabyteText)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main, which has to be a global function.
BENCHMARK_MAIN();
