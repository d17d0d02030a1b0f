// Upload throughput of LocalAPIClientImpl::sendFiles against bm-netext, beside `curl -T` to the
// same server in the same run, and the client's peak resident memory.
//
//   localapi_upload_bench [big-file-MiB (default 1024)] [small-file-count (default 200)]
//
// Run from an optimised build; not registered as a test.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include "backendlink/LocalAPIClientImpl.h"
#include "backendlink/UserDefaultsStorage.h"
#include "backendlink/tests/LocalAPITestSupport.h"
#include "platform/concurrency/Runtime.h"
#include "platform/foundation/url/Base64.h"
#include "standins/netext/tests/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long peakRSSKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Real bytes, written in pieces, so that neither side reads a hole.
void writeFile(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>(i * 31 + 7);
    while (size > 0) {
        const auto n = std::min<std::uint64_t>(size, piece.size());
        out.write(piece.data(), static_cast<std::streamsize>(n));
        size -= n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t bigMiB = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int smallCount = argc > 2 ? std::atoi(argv[2]) : 200;

    bmtest::TemporaryDirectory dir{"bm-upload-bench"};
    ::setenv("BM_PREFERENCES_DIR", (dir / "prefs").c_str(), 1);
    netexttest::NetextProcess netext({"--inbox", (dir / "inbox").string()});
    const std::string reply = netexttest::credentialsReply(netext.serviceName());
    const auto credentials =
        LocalAPICredentials::decode(std::vector<std::uint8_t>(reply.begin(), reply.end()));

    auto client = std::make_shared<LocalAPIClientImpl>(std::make_shared<UserDefaultsStorage>(
        *platform::defaults::UserDefaults::withSuiteName("localapi.bench")));
    client->credentialFetcher = std::make_shared<backendlinktest::FixedCredentials>(credentials);
    const auto targets = backendlinktest::runWithMain(client->fileTargets());
    if (targets.empty()) {
        std::fprintf(stderr, "the stand-in lists no devices\n");
        return 1;
    }
    const FileTarget& target = targets.front();
    auto send = [&](std::vector<platform::foundation::URL> files) {
        return backendlinktest::runWithMain(
            client->sendFiles(target, std::move(files), nullptr, false));
    };

    // Memory after a small upload, then after the big one: the body is streamed, so the peak
    // should not grow with the file.
    const fs::path warm = dir / "warm.bin";
    writeFile(warm, 16ull << 20);
    send({platform::foundation::URL::fileURLWithPath(warm.string())});
    const long rssAfterSmall = peakRSSKiB();

    const fs::path big = dir / "big.bin";
    const std::uint64_t bigBytes = bigMiB << 20;
    writeFile(big, bigBytes);
    auto t0 = Clock::now();
    const auto bigResult = send({platform::foundation::URL::fileURLWithPath(big.string())});
    const double clientSeconds = seconds(Clock::now() - t0);
    const long rssAfterBig = peakRSSKiB();
    fs::remove(dir / "inbox" / target.Node.StableID / "big.bin");

    const std::string curl = "curl -sS -o /dev/null -T '" + big.string() +
                             "' -H 'Authorization: Basic " +
                             platform::foundation::base64Encoded("self:" + credentials.token) +
                             "' -H 'Brindlemesh-Cap: 150' 'http://127.0.0.1:" + credentials.port +
                             "/localapi/v0/file-put/" + target.Node.StableID + "/big-curl.bin'";
    t0 = Clock::now();
    const int curlStatus = std::system(curl.c_str());
    const double curlSeconds = seconds(Clock::now() - t0);

    std::vector<platform::foundation::URL> smallFiles;
    for (int i = 0; i < smallCount; ++i) {
        const fs::path path = dir / "small" / ("file-" + std::to_string(i) + ".bin");
        fs::create_directories(path.parent_path());
        writeFile(path, 64 << 10);
        smallFiles.push_back(platform::foundation::URL::fileURLWithPath(path.string()));
    }
    t0 = Clock::now();
    const auto smallResult = send(smallFiles);
    const double smallSeconds = seconds(Clock::now() - t0);
    int delivered = 0;
    for (const auto& [url, ok] : smallResult)
        delivered += ok ? 1 : 0;

    const double mib = static_cast<double>(bigBytes) / (1 << 20);
    std::printf("big file: %llu MiB, delivered %s\n", static_cast<unsigned long long>(bigMiB),
                bigResult.begin()->second ? "yes" : "NO");
    std::printf("  sendFiles: %.2f s, %.0f MiB/s\n", clientSeconds, mib / clientSeconds);
    std::printf("  curl -T:   %.2f s, %.0f MiB/s (exit %d)\n", curlSeconds, mib / curlSeconds,
                curlStatus);
    std::printf("  ratio sendFiles/curl: %.2f\n", curlSeconds / clientSeconds);
    std::printf("peak RSS: %ld KiB after a 16 MiB upload, %ld KiB after the big one\n",
                rssAfterSmall, rssAfterBig);
    std::printf("%d files of 64 KiB: %.2f s, %d delivered\n", smallCount, smallSeconds, delivered);
    platform::concurrency::shutdown();
    return 0;
}
