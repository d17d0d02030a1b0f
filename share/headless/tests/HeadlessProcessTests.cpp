// bm-share-headless as a real process against a real bm-netext.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/url/Base64.h"
#include "platform/process/Process.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using netexttest::NetextProcess;
using nlohmann::json;

// What one finished process left behind: its exit status, its output parsed line by line, and its
// error stream as plain text.
struct SheetRun {
    int status = -1;
    std::vector<json> lines;
    std::string standardError;

    // Every line that holds the member, in order.
    std::vector<json> all(const std::string& key) const {
        // A part is printed only when it changed, so the front of the result is its first state
        // and the back its last.
        std::vector<json> out;
        for (const auto& line : lines) {
            if (line.contains(key)) out.push_back(line[key]);
        }
        return out;
    }
    // The last line that holds the member, whole.
    json lastLine(const std::string& key) const {
        // Stays null when no line has the member, so comparing it with an expected object fails.
        json last;
        for (const auto& line : lines) {
            if (line.contains(key)) last = line;
        }
        return last;
    }
};

std::vector<std::string> rowNames(const json& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row["name"]);
    return names;
}

// Runs the sheet as a separate process against a network extension that a test starts with
// start(). Everything a test writes lies below its own temporary folder, so tests do not see one
// another's files or settings. A test that wants targets has to call start() before headless() and
// keep the returned pointer for as long as it runs sheets.
class HeadlessWithNetext : public testing::Test {
  protected:
    std::unique_ptr<NetextProcess> start(std::vector<std::string> extra = {}) {
        // The inbox is handed over so that a test can read there what was delivered.
        std::vector<std::string> args{"--inbox", inbox().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<NetextProcess>(args);
    }
    fs::path inbox() const { return dir.path() / "inbox"; }

    // Each run is a new sheet of a new user of this machine: its own defaults and temporary
    // folder, the test binary's XPC folder.
    SheetRun headless(const std::vector<std::string>& arguments) {
        // The folders belong to the test and not to the single run, so a second run in the same
        // test finds the preferences the first one saved.
        auto result = platform::process::runToCompletion(
            BM_SHARE_HEADLESS_PROGRAM, arguments,
            {{"BM_PREFERENCES_DIR", (dir.path() / "prefs").string()},
             {"BM_TMPDIR", (dir.path() / "tmp").string()},
             {"BM_XPC_USER_DIR", netexttest::testXpcDir().string()}});
        SheetRun run{result.terminationStatus, {}, result.standardError};
        std::size_t from = 0;
        while (from < result.standardOutput.size()) {
            auto end = result.standardOutput.find('\n', from);
            // A last line without a line break still counts: for "a\nb" the second round finds
            // none, takes end as 3 and reads "b", and from becomes 4, which ends the loop.
            if (end == std::string::npos) end = result.standardOutput.size();
            const std::string line = result.standardOutput.substr(from, end - from);
            from = end + 1;
            if (line.empty()) continue;
            try {
                run.lines.push_back(json::parse(line));
            } catch (const json::exception&) {
                // Records the failure and goes on with the next line. An ASSERT could not be used
                // here, because it returns without a value.
                ADD_FAILURE() << "not a JSON line: " << line;
            }
        }
        return run;
    }

    bmtest::TemporaryDirectory dir{"bm-share-headless-test"};
};

// The whole path in one run: set-up, search, send and the files on the receiving side, followed by
// a second run that has to remember the device.
TEST_F(HeadlessWithNetext, SharesAFileAndALinkSearchesAndSendsToTheMac) {
    auto netext = start();
    const fs::path file = dir.path() / "report.txt";
    bmtest::writeFile(file, "the report");
    const SheetRun run = headless({file.string(), "--url", "https://example.com/page", "--search",
                                   "mac", "--send", "ada-macbook"});
    // Status 0 already means that the set-up completed and the send ended as sent; the checks
    // below look at how it got there.
    ASSERT_EQ(run.status, 0) << run.standardError;

    const auto states = run.all("setupState");
    ASSERT_FALSE(states.empty());
    // The sheet flushes once right after the manager is created, so the state before loading is
    // over is printed too.
    EXPECT_EQ(states.front(), "inprogress");
    EXPECT_EQ(states.back(), "complete");

    const auto files = run.all("files");
    ASSERT_FALSE(files.empty());
    // The link counts as a file, next to the report.
    ASSERT_EQ(files.back().size(), 2u);
    EXPECT_EQ(files.back()[0]["name"], "report.txt");

    // The first list, then the search's.
    const auto sections = run.all("sections");
    ASSERT_GE(sections.size(), 2u);
    // Counted from the end, because earlier lines may show the list before it was loaded. With
    // three lines, index 1 is the full list and index 2 the search's.
    const json& first = sections[sections.size() - 2];
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["title"], "Ada Example");
    EXPECT_EQ(first[0]["ownership"], "selfOwned");
    EXPECT_EQ(rowNames(first[0]["rows"]),
              (std::vector<std::string>{"ada-desktop", "ada-iphone", "ada-macbook", "ada-pixel",
                                        "ada-server"}));
    // Index 2 is ada-macbook and index 4 ada-server in the order checked above.
    EXPECT_EQ(first[0]["rows"][2]["icon"], "desktopcomputer");
    EXPECT_EQ(first[0]["rows"][4]["icon"], "server.rack");
    const json& found = sections.back();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["filter"], json::array({"mac"}));
    ASSERT_EQ(rowNames(found[0]["rows"]), std::vector<std::string>{"ada-macbook"});
    // The search word is marked in both texts of the row, the name and the description.
    EXPECT_EQ(found[0]["rows"][0]["marked"]["name"], json::array({"mac"}));
    EXPECT_EQ(found[0]["rows"][0]["marked"]["description"], json::array({"mac"}));
    // The counts cover all devices and not only the rows that match: the search leaves one row,
    // but the number stays 5.
    EXPECT_EQ(run.all("nodeCounts").back(), (json{{"selfOwned", 5}}));

    const auto sends = run.all("send");
    ASSERT_FALSE(sends.empty());
    // The sender is printed before it starts its work, so pending comes first.
    EXPECT_EQ(sends.front()["status"], "pending");
    EXPECT_EQ(sends.back()["device"], "ada-macbook");
    EXPECT_EQ(sends.back()["status"], "sent");
    // One for the report and one for the link.
    EXPECT_EQ(sends.back()["count"], 2);
    EXPECT_EQ(sends.back()["of"], 2);

    // Each receiving device has a folder of its own in the inbox; this one belongs to ada-macbook.
    const fs::path received = inbox() / "nDemoMac1CNTRL";
    EXPECT_EQ(bmtest::readFile(received / "report.txt"), "the report");
    std::vector<std::string> links;
    for (const auto& entry : fs::directory_iterator(received)) {
        // Picked by extension, because the test does not fix the link file's name. The comparison
        // below then checks that there is exactly one and what it holds, down to the line endings.
        if (entry.path().extension() == ".url") links.push_back(bmtest::readFile(entry.path()));
    }
    EXPECT_EQ(links,
              std::vector<std::string>{"[InternetShortcut]\r\nURL=https://example.com/page\r\n"});

    // A second sheet starts with the Mac as its recent row.
    const SheetRun again = headless({file.string()});
    ASSERT_EQ(again.status, 0) << again.standardError;
    EXPECT_EQ(rowNames(again.all("recent").back()), std::vector<std::string>{"ada-macbook"});
}

TEST_F(HeadlessWithNetext, TextsAndImagesBecomeTemporaryFiles) {
    auto netext = start();
    // A one-pixel picture.
    const auto png = platform::foundation::base64Decoded(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYI"
        "I=");
    ASSERT_TRUE(png);
    const fs::path picture = dir.path() / "pixel.png";
    bmtest::writeFile(picture, std::string(png->begin(), png->end()));
    // Three options but two files: the content text typed alongside must not become a file of its
    // own.
    const SheetRun run =
        headless({"--text", "hello", "--image", picture.string(), "--content-text", "ignored"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    // The whole line is needed, since the files and the expected count are members of the same
    // object.
    const json files = run.lastLine("files");
    EXPECT_EQ(files["expectedFileCount"], 2);
    ASSERT_EQ(files["files"].size(), 2u);
    // The text is named by its digest; the picture by the time it was converted.
    EXPECT_EQ(files["files"][0]["name"], "5d41402abc4b2a76b9719d911017c592.txt");
    EXPECT_EQ(bmtest::readFile(files["files"][0]["path"].get<std::string>()), "hello");
    const std::string image = files["files"][1]["name"];
    EXPECT_EQ(fs::path(image).extension(), ".png");
    // The converted picture must land in the folder given as BM_TMPDIR.
    EXPECT_EQ(fs::path(files["files"][1]["path"].get<std::string>()).parent_path(),
              dir.path() / "tmp");
    // A PNG file starts with one byte that is not ASCII, followed by the letters PNG, so the
    // comparison skips index 0.
    EXPECT_EQ(bmtest::readFile(files["files"][1]["path"].get<std::string>()).substr(1, 3), "PNG");
}

// File names are bytes: a name that is not UTF-8 is shown with U+FFFD and arrives as it was.
TEST_F(HeadlessWithNetext, AFileNameThatIsNotUTF8IsDeliveredWithItsBytes) {
    auto netext = start();
    // The byte 0xFF never occurs in UTF-8. The escape ends before the "n", which is not a
    // hexadecimal digit.
    const std::string name = "bad\xffname.txt";
    bmtest::writeFile(dir.path() / name, "x");
    const SheetRun run = headless({(dir.path() / name).string(), "--send", "ada-pixel"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const json files = run.lastLine("files");
    ASSERT_EQ(files["files"].size(), 1u);
    // One bad byte gives one replacement character; the letters around it stay as they are.
    EXPECT_EQ(files["files"][0]["name"], "bad\uFFFDname.txt");
    EXPECT_EQ(run.all("send").back()["status"], "sent");
    std::vector<std::string> received;
    for (const auto& entry : fs::directory_iterator(inbox() / "nDemoDroid5CNTRL")) {
        received.push_back(entry.path().filename().string());
    }
    // The folder must hold this one entry under its original bytes, so the replacement in the
    // printed line did not reach the delivery.
    EXPECT_EQ(received, std::vector<std::string>{name});
    EXPECT_EQ(bmtest::readFile(inbox() / "nDemoDroid5CNTRL" / name), "x");
}

// What is neither a regular file nor a folder is refused, with its reason, before any upload:
// reading a FIFO would wait for a writer for ever.
TEST_F(HeadlessWithNetext, FIFOsSocketsAndDevicesAreRefusedBeforeAnyUpload) {
    auto netext = start();
    const fs::path fifo = dir.path() / "f";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketFile = dir.path() / "s";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    // bind() alone creates the socket file. listen() is not called, since the sheet only has to
    // find the file and refuse it.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo.string(), "it is a named pipe (FIFO), not a regular file or folder"},
        {socketFile.string(), "it is a socket, not a regular file or folder"},
        {"/dev/zero", "it is a character device, not a regular file or folder"},
    };
    for (const auto& c : cases) {
        // A device is named so that an upload would follow if the item were accepted.
        const SheetRun run = headless({c.path, "--send", "ada-server"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        // The state is the same for all three items; the reason that tells them apart is found
        // only on the error stream.
        EXPECT_EQ(run.lastLine("setupState"),
                  (json{{"setupState", "fileLoadingFailed"}, {"error", "invalidFileCount"}}));
        EXPECT_NE(run.standardError.find("Not sharing " + c.path + ": " + c.reason),
                  std::string::npos)
            << run.standardError;
    }
    ::close(listening);
    // The inbox may not exist when nothing was delivered. With an error code the iterator then
    // equals the end instead of throwing, and the distance is 0.
    std::error_code ec;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(inbox(), ec),
                            fs::recursive_directory_iterator()),
              0);
}

// Goes through the stages at which a run can fail. The first block has to stay ahead of start(),
// because it needs the extension to be absent.
TEST_F(HeadlessWithNetext, FailuresEndWithTheirStateAndStatusOne) {
    const fs::path file = dir.path() / "a.txt";
    bmtest::writeFile(file, "a");
    {
        // Nobody serves the network extension's socket.
        const SheetRun run = headless({file.string()});
        EXPECT_EQ(run.status, 1) << run.standardError;
        ASSERT_FALSE(run.all("setupState").empty());
        // The file itself is fine, so the failure shows up when the targets are loaded.
        EXPECT_EQ(run.all("setupState").back(), "targetLoadingFailed");
    }
    auto netext = start();
    {
        // Without a request there is nothing to load files from, so the set-up fails although the
        // extension is now running.
        const SheetRun run = headless({"--no-context"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        EXPECT_EQ(run.lastLine("setupState"),
                  (json{{"setupState", "fileLoadingFailed"}, {"error", "noExtensionContext"}}));
    }
    {
        const SheetRun run = headless({file.string(), "--send", "nobody-here"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        ASSERT_FALSE(run.lines.empty());
        // The set-up succeeds here and the name is looked up afterwards, so the error is the last
        // line printed.
        EXPECT_EQ(run.lines.back(), (json{{"error", "no device named nobody-here"}}));
    }
    {
        const SheetRun run = headless({"--frobnicate"});
        // Refused while the arguments are parsed, before a sheet exists, so the status is 2 and
        // the message is plain text on the error stream.
        EXPECT_EQ(run.status, 2) << run.standardError;
        EXPECT_NE(run.standardError.find("unknown option --frobnicate"), std::string::npos);
    }
}

}  // namespace
