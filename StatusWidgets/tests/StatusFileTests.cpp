#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "StatusWidgets/WidgetStatusDataManager.h"
#include "StatusWidgets/tests/StoreFolder.h"

namespace {

namespace fs = std::filesystem;
using statuswidgets::testing::StoreFolder;
using Manager = WidgetStatusDataManager;

constexpr const char* kMinimal =
    R"({"isConnected":true,"isUsingExitNode":true,"isRunningAsExitNode":false,"exitNodeChangeAllowed":false,"connectionChangeAllowed":true)";

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(StatusFileTests, UnreadableFilesGiveTheFallbackRecord) {
    StoreFolder folder;
    EXPECT_EQ(Manager::load(folder.container()), WidgetStatusData::fallback());  // missing
    for (const char* text : {"", "{", "null", "{\"isConnected\":true}", "\x89PNG\r\n"}) {
        folder.writeStatus(text);
        EXPECT_EQ(Manager::load(folder.container()), WidgetStatusData::fallback()) << text;
    }
    fs::remove(folder.statusFile());
    fs::create_directory(folder.statusFile());  // a folder where the file should be
    EXPECT_EQ(Manager::load(folder.container()), WidgetStatusData::fallback());
    EXPECT_EQ(Manager::load(std::nullopt), WidgetStatusData::fallback());
    fs::remove(folder.statusFile());

    folder.writeStatus(std::string(kMinimal) + "}");
    const WidgetStatusData read = Manager::load(folder.container());
    EXPECT_TRUE(read.isConnected);
    EXPECT_TRUE(read.isUsingExitNode);
    EXPECT_FALSE(read.exitNodeChangeAllowed);
}

TEST(StatusFileTests, MarkingAnExitNodePendingKeepsKnownFieldsAndDropsUnknownOnes) {
    StoreFolder folder;
    folder.writeStatus(
        std::string(kMinimal) +
        R"(,"exitNodeLabel":null,"crewnetName":"crew","debugForcedConnectionToggleLock":true,"extra":[1]})");
    const double before = now();
    Manager::markExitNodePending(false, folder.container());
    const double after = now();

    const auto json = nlohmann::json::parse(folder.readStatus());
    EXPECT_FALSE(json.contains("extra"));
    EXPECT_FALSE(json.contains("exitNodeLabel"));
    EXPECT_FALSE(json.contains("connectionPendingSince"));
    EXPECT_EQ(json["crewnetName"], "crew");
    EXPECT_EQ(json["debugForcedConnectionToggleLock"], true);
    EXPECT_EQ(json["isUsingExitNode"], true);
    EXPECT_EQ(json["exitNodeChangeAllowed"], false);
    const double stamp = json["exitNodePendingSince"].get<double>();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    struct stat st {};
    ASSERT_EQ(::stat(folder.statusFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(fs::exists(folder.container() / "WidgetStatusData.json.lock"));
    // Nothing but the file and its lock is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.container()), fs::directory_iterator()),
              2);
}

TEST(StatusFileTests, SetConnectedWritesTheFlagAndClearsTheConnectionStamp) {
    StoreFolder folder;
    folder.writeStatus(std::string(kMinimal) +
                       R"(,"connectionPendingSince":1000.0,"exitNodePendingSince":999.0})");
    Manager::setConnected(false, false, folder.container());
    const auto json = nlohmann::json::parse(folder.readStatus());
    EXPECT_EQ(json["isConnected"], false);
    EXPECT_FALSE(json.contains("connectionPendingSince"));
    EXPECT_EQ(json["exitNodePendingSince"], 999.0);

    // A corrupt file is replaced by the fallback record with the one change.
    folder.writeStatus("garbage");
    Manager::setConnected(true, false, folder.container());
    WidgetStatusData expected = WidgetStatusData::fallback();
    expected.isConnected = true;
    EXPECT_EQ(Manager::load(folder.container()), expected);
    EXPECT_EQ(folder.readStatus(), expected.encode());
}

TEST(StatusFileTests, WithoutAContainerNothingIsWrittenAndBodiesStillRun) {
    StoreFolder folder;
    Manager::setConnected(true, false, std::nullopt);
    Manager::markExitNodePending(false, std::nullopt);
    Manager::save(WidgetStatusData::fallback(), "WidgetStatusData.json", std::nullopt);
    int runs = 0;
    Manager::withFileLock(std::nullopt, [&] { ++runs; });
    // A lock file that cannot be created: the body runs anyway.
    Manager::withFileLock(folder.root() / "missing" / "folder", [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(fs::exists(folder.statusFile()));
}

TEST(StatusFileTests, AFailedWriteLeavesWhatWasThereAndNoLitter) {
    StoreFolder folder;
    // Something that cannot be replaced by a file stands where the status file goes.
    fs::create_directories(folder.statusFile() / "keep");
    Manager::setConnected(true, false, folder.container());
    EXPECT_TRUE(fs::is_directory(folder.statusFile() / "keep"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.container()), fs::directory_iterator()),
              2);
}

// Lowers the process's file-size limit for the guard's lifetime: writes past it fail with
// EFBIG for every user, root included (permissions do not stop root, and CI runs as root).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = ::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of the signal
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedSignal_);
    }

  private:
    rlimit saved_{};
    sighandler_t savedSignal_ = SIG_DFL;
};

TEST(StatusFileTests, AFailedWriteLeavesThePreviousFileWhole) {
    StoreFolder folder;
    const std::string original = std::string(kMinimal) + "}";
    folder.writeStatus(original);
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(folder.container()), fs::directory_iterator());
    };
    {
        // The lock file and the previous file stay; the new record does not fit.
        Manager::withFileLock(folder.container(), [] {});
        const auto before = entries();
        FileSizeLimit limit(8);
        Manager::setConnected(false, false, folder.container());
        EXPECT_EQ(entries(), before);  // no temporary file left behind
    }
    EXPECT_EQ(folder.readStatus(), original);
}

}  // namespace
