/*
 * Gathers facts about the running process behind a single shared ProcessInfo. Its name, arguments
 * and starting version are collected once, in the constructor, while the process id, environment
 * and host name are asked for on each call. The version is the one member that can change later,
 * so its reads and writes go through versionMutex_.
 */
#include "platform/foundation/bundle/ProcessInfo.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/posix/FileContents.h"

extern char** environ;

namespace platform::foundation {

namespace {

std::string executableName() {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (!ec && !target.empty()) {
        // The kernel marks an executable replaced or removed since start.
        constexpr std::string_view deleted = " (deleted)";
        if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
        std::string name = std::filesystem::path(target).filename().string();
        // A target without a file name falls through to the C library's short name.
        if (!name.empty()) return name;
    }
    return program_invocation_short_name ? program_invocation_short_name : "";
}

std::vector<std::string> commandLine() {
    // The kernel caps a command line far below this.
    const std::string all =
        posix::readFile("/proc/self/cmdline", 256u << 20).value().value_or(std::string());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Arguments are ended by NUL bytes, and empty ones are kept: "a", NUL, NUL, "b", NUL yields
    // "a", "" and "b". Text without a final NUL still counts as an argument.
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.emplace_back(all, start, end - start);
        start = end + 1;
    }
    // Covers an unreadable or empty command line, so that the list still starts with a program
    // name where one is known.
    if (arguments.empty() && program_invocation_name) {
        arguments.emplace_back(program_invocation_name);
    }
    return arguments;
}

constexpr OperatingSystemVersion kImitatedVersion{14, 0, 0};

OperatingSystemVersion startVersion() {
    if (const char* text = std::getenv("BM_MACOS_VERSION")) {
        // Text that does not parse is treated like an unset variable.
        if (auto version = ProcessInfo::parseOperatingSystemVersion(text)) return *version;
    }
    return kImitatedVersion;
}

}  // namespace

ProcessInfo::ProcessInfo()
    : processName_(executableName()), arguments_(commandLine()), version_(startVersion()) {}

ProcessInfo& ProcessInfo::processInfo() {
    // Built on the first call; C++ makes that initialisation happen once even if several threads
    // arrive together.
    static ProcessInfo info;
    return info;
}

int ProcessInfo::processIdentifier() const {
    return static_cast<int>(::getpid());
}

std::map<std::string, std::string> ProcessInfo::environment() const {
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        // Skips entries with no "=" or with an empty name. The split is at the first "=", so A=b=c
        // maps A to "b=c".
        if (equals == std::string_view::npos || equals == 0) continue;
        // The first definition wins, as getenv() would find it.
        result.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

std::string ProcessInfo::hostName() const {
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer starts zeroed and its last byte is never offered to gethostname(), so the name is
    // terminated even if it was cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const {
    std::lock_guard lock(versionMutex_);
    return version_;
}

bool ProcessInfo::isOperatingSystemAtLeast(OperatingSystemVersion version) const {
    // Compares major, then minor, then patch: 14.0.0 is at least 13.6.0 but not 14.0.1. The getter
    // takes the lock, so it must not be held here.
    return operatingSystemVersion() >= version;
}

void ProcessInfo::setOperatingSystemVersion(OperatingSystemVersion version) {
    std::lock_guard lock(versionMutex_);
    version_ = version;
}

std::optional<OperatingSystemVersion> ProcessInfo::parseOperatingSystemVersion(
    std::string_view text) {
    // Parts not given stay 0, so "13.6" becomes 13.6.0.
    int parts[3] = {0, 0, 0};
    int count = 0;
    while (true) {
        if (count == 3) return std::nullopt;
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        auto [next, error] = std::from_chars(begin, end, parts[count]);
        // from_chars reports overflow as an error and accepts a minus sign, hence the sign test.
        // "14." fails here too, as no digits follow the dot.
        if (error != std::errc() || next == begin || parts[count] < 0) return std::nullopt;
        ++count;
        text.remove_prefix(static_cast<std::size_t>(next - begin));
        if (text.empty()) break;
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
    }
    return OperatingSystemVersion{parts[0], parts[1], parts[2]};
}

}  // namespace platform::foundation
