// What the share sheet is made of, step by step: bm-share --headless with --print-model as a real
// process against a real bm-netext; the files must arrive in the device's inbox as they were.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/url/Base64.h"
#include "platform/process/Process.h"
#include "standins/netext/testing/NetextProcess.h"
#include "tests/integration/share/SheetProcess.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using netexttest::NetextProcess;
using nlohmann::json;

// Holds what one bm-share run left behind. The status stays -1 when sheet() gives up on a program
// that hangs, so a test should check it, and the number of models, before it indexes into them.
struct SheetRun {
    int status = -1;
    // The lines --print-model wrote, in order.
    std::vector<json> models;
    // The lines --print-views wrote.
    std::vector<json> views;
    std::string standardError;

    // The row of that device in the model's sections; null when it lists none.
    static json row(const json& model, const std::string& name) {
        // The model is const, so nlohmann's operator[] can't add a missing key: "sections", "rows"
        // and "name" must be present. Only the sections are searched, so a device listed solely
        // under "recent" is not found.
        for (const auto& section : model["sections"]) {
            for (const auto& row : section["rows"]) {
                if (row["name"] == name) return row;
            }
        }
        // This becomes a JSON null, which a caller can tell from a real row with is_object().
        return nullptr;
    }
};

// Keeps the order of the rows, so comparing the result checks the sorting as well as the members.
// It works on a section's rows and on the "recent" list alike; a name that is not a string throws.
std::vector<std::string> rowNames(const json& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row["name"]);
    return names;
}

// Gives each test one temporary directory, which holds the inbox, the preferences and the
// temporary files. They belong to the test and not to the single run: a second sheet() in the same
// test finds the preferences the first one left, which the recent row below depends on.
class SheetModel : public testing::Test {
  protected:
    // The caller must keep the returned pointer for as long as its sheets need a network
    // extension. A test can also run a sheet before calling this, to see what happens when nothing
    // answers.
    std::unique_ptr<NetextProcess> startNetext() {
        return std::make_unique<NetextProcess>(
            std::vector<std::string>{"--inbox", inbox().string()});
    }
    fs::path inbox() const { return dir.path() / "inbox"; }

    // Each run is a new sheet of a new user of this machine: its own defaults and temporary
    // folder, the test binary's XPC folder; headless even where a display is.
    SheetRun sheet(std::vector<std::string> arguments) {
        // Goes in front so that the caller's own arguments keep their order, which matters because
        // the steps are carried out one after another.
        arguments.insert(arguments.begin(), "--headless");
        // Files of their own: a stream that is a file is appended to.
        ++runs;
        // The first run writes sheet1.out and sheet1.err, the second sheet2.out and sheet2.err, so
        // no run reads the output of an earlier one.
        const fs::path out = dir.path() / ("sheet" + std::to_string(runs) + ".out");
        const fs::path err = dir.path() / ("sheet" + std::to_string(runs) + ".err");
        process::Process program(BM_SHARE_PROGRAM, arguments);
        program.addEnvironment({{"BM_PREFERENCES_DIR", (dir.path() / "prefs").string()},
                                {"BM_TMPDIR", (dir.path() / "tmp").string()},
                                {"BM_XPC_USER_DIR", netexttest::testXpcDir().string()}});
        program.setStandardOutput(process::StandardStream::file(out));
        program.setStandardError(process::StandardStream::file(err));
        program.launch();
        SheetRun run;
        // The exit has to be awaited before the status and the files are read. After a hang the
        // run is returned with status -1 and no models, so the caller's own assertions fail too.
        if (!sheettest::exits(program)) {
            ADD_FAILURE() << "bm-share hung:\n" << bmtest::readFile(err);
            return run;
        }
        run.status = program.terminationStatus();
        run.standardError = bmtest::readFile(err);
        const std::string output = bmtest::readFile(out);
        std::size_t from = 0;
        while (from < output.size()) {
            // A last line without a newline is still taken: end becomes the size, from goes one
            // past it, and the loop stops.
            auto end = output.find('\n', from);
            if (end == std::string::npos) end = output.size();
            const std::string line = output.substr(from, end - from);
            from = end + 1;
            if (line.empty()) continue;
            try {
                // Models and views share one stream, and the "setup" key is what tells a model
                // from a view. A line that fails to parse is reported, but the lines after it are
                // still read.
                json j = json::parse(line);
                (j.contains("setup") ? run.models : run.views).push_back(std::move(j));
            } catch (const json::exception&) {
                ADD_FAILURE() << "not a JSON line: " << line;
            }
        }
        return run;
    }

    // Removed with the fixture, after the test body's own netext pointer has gone.
    bmtest::TemporaryDirectory dir{"bm-share-model-test"};
    int runs = 0;
};

// Follows one sheet through three snapshots of its model, then checks the inbox, then opens a
// second sheet to see what was remembered.
TEST_F(SheetModel, SharesAFileAndALinkSearchesAndSendsToTheMac) {
    auto netext = startNetext();
    const fs::path file = dir.path() / "report.txt";
    bmtest::writeFile(file, "the report");
    // The steps run in the order given, so the three models show the full list, the list after the
    // search, and the state after the tap. The final --done is what lets the run end with status
    // 0.
    const SheetRun run =
        sheet({file.string(), "--url", "https://example.com/page", "--print-model", "--search",
               "mac", "--print-model", "--tap-device", "ada-macbook", "--print-model", "--done"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    // Stops the test here when a model is missing, because the references below index all three.
    ASSERT_EQ(run.models.size(), 3u) << run.standardError;
    const json& listed = run.models[0];
    const json& found = run.models[1];
    const json& sent = run.models[2];

    EXPECT_EQ(
        listed["setup"],
        (json{{"state", "complete"}, {"error", nullptr}, {"history", {"inprogress", "complete"}}}));
    ASSERT_EQ(listed["files"].size(), 2u);
    EXPECT_EQ(listed["files"][0]["name"], "report.txt");
    EXPECT_EQ(listed["files"][0]["path"], file.string());
    // One for report.txt and one for the link, which is shared as a file as well.
    EXPECT_EQ(listed["expectedFileCount"], 2);
    // Agrees with the five rows expected in the section below.
    EXPECT_EQ(listed["nodeCounts"], (json{{"selfOwned", 5}}));

    ASSERT_EQ(listed["sections"].size(), 1u);
    const json& own = listed["sections"][0];
    EXPECT_EQ(own["header"], "Ada Example");
    EXPECT_EQ(own["ownership"], "selfOwned");
    EXPECT_EQ(own["filter"], nullptr);
    // The names come sorted, which fixes the indices used below: row 2 is ada-macbook and row 4 is
    // ada-server.
    EXPECT_EQ(rowNames(own["rows"]),
              (std::vector<std::string>{"ada-desktop", "ada-iphone", "ada-macbook", "ada-pixel",
                                        "ada-server"}));
    EXPECT_EQ(own["rows"][2]["icon"], "desktopcomputer");
    EXPECT_EQ(own["rows"][4]["icon"], "server.rack");
    EXPECT_EQ(own["rows"][2]["marked"],
              (json{{"name", json::array()}, {"description", json::array()}}));

    // The search keeps the Mac alone, with what matched marked.
    ASSERT_EQ(found["sections"].size(), 1u);
    // The section now carries the search term, where the unfiltered one had null.
    EXPECT_EQ(found["sections"][0]["filter"], json::array({"mac"}));
    ASSERT_EQ(rowNames(found["sections"][0]["rows"]), std::vector<std::string>{"ada-macbook"});
    const json mac = found["sections"][0]["rows"][0];
    // What is marked is the part that matched, "mac", and not the whole name "ada-macbook".
    EXPECT_EQ(mac["marked"]["name"], json::array({"mac"}));
    EXPECT_EQ(mac["marked"]["description"], json::array({"mac"}));
    // Searching alone must not start a transfer.
    EXPECT_EQ(mac["send"]["status"], "notSent");

    // The tap's whole road: asked, sending, then both files there.
    const json macSent = SheetRun::row(sent, "ada-macbook");
    // row() gives null when the device is not listed, and the const lookup below needs an object.
    ASSERT_TRUE(macSent.is_object()) << sent.dump();
    // The count covers both shared items, and the history shows that no state was skipped on the
    // way to "sent", even though the model was printed after the transfer ended.
    EXPECT_EQ(macSent["send"], (json{{"status", "sent"},
                                     {"count", 2},
                                     {"of", 2},
                                     {"history", {"notSent", "pending", "sending", "sent"}}}));

    // The inbox has a folder for the receiving device, under an identifier that differs from the
    // name in the list.
    const fs::path received = inbox() / "nDemoMac1CNTRL";
    EXPECT_EQ(bmtest::readFile(received / "report.txt"), "the report");
    // The link's file name is not fixed here, so every .url file is collected. Comparing the whole
    // list then proves that exactly one arrived, with the right content.
    std::vector<std::string> links;
    for (const auto& entry : fs::directory_iterator(received)) {
        if (entry.path().extension() == ".url") links.push_back(bmtest::readFile(entry.path()));
    }
    EXPECT_EQ(links,
              std::vector<std::string>{"[InternetShortcut]\r\nURL=https://example.com/page\r\n"});

    // A second sheet starts with the Mac as its recent row, out of its section.
    const SheetRun again = sheet({file.string(), "--print-model", "--done"});
    ASSERT_EQ(again.status, 0) << again.standardError;
    ASSERT_EQ(again.models.size(), 1u);
    // This comes from the preferences folder that both runs share. The status is back at "notSent"
    // because the new sheet has sent nothing yet.
    EXPECT_EQ(rowNames(again.models[0]["recent"]), std::vector<std::string>{"ada-macbook"});
    EXPECT_EQ(again.models[0]["recent"][0]["send"]["status"], "notSent");
    ASSERT_EQ(again.models[0]["sections"].size(), 1u);
    // The five devices less the one shown as recent, so that no device is listed twice.
    EXPECT_EQ(rowNames(again.models[0]["sections"][0]["rows"]),
              (std::vector<std::string>{"ada-desktop", "ada-iphone", "ada-pixel", "ada-server"}));
}

// The text and the picture make two files, while the --content-text value adds none: the expected
// count stays at 2.
TEST_F(SheetModel, TextsAndImagesBecomeTemporaryFiles) {
    // Needed although nothing is sent: without a network extension the setup would end in
    // "targetLoadingFailed" and not in "complete".
    auto netext = startNetext();
    // A one-pixel picture.
    const auto png = platform::foundation::base64Decoded(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYI"
        "I=");
    // The decoder's result can be empty, so it is checked before it is dereferenced.
    ASSERT_TRUE(png);
    const fs::path picture = dir.path() / "pixel.png";
    bmtest::writeFile(picture, std::string(png->begin(), png->end()));
    const SheetRun run = sheet({"--text", "hello", "--image", picture.string(), "--content-text",
                                "ignored", "--print-model", "--done"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    ASSERT_EQ(run.models.size(), 1u);
    const json& model = run.models[0];
    EXPECT_EQ(model["setup"]["state"], "complete");
    EXPECT_EQ(model["expectedFileCount"], 2);
    const json& files = model["files"];
    ASSERT_EQ(files.size(), 2u);
    // The text is named by its digest; the picture by the time it was converted.
    EXPECT_EQ(files[0]["name"], "5d41402abc4b2a76b9719d911017c592.txt");
    EXPECT_EQ(bmtest::readFile(files[0]["path"].get<std::string>()), "hello");
    EXPECT_EQ(fs::path(files[1]["name"].get<std::string>()).extension(), ".png");
    // This is the folder that sheet() passes as BM_TMPDIR, so the converted picture is a new file
    // and not the original path.
    EXPECT_EQ(fs::path(files[1]["path"].get<std::string>()).parent_path(), dir.path() / "tmp");
    // A PNG starts with the byte 0x89 followed by the letters PNG, so the comparison skips one
    // byte and takes three. On an empty file substr would throw.
    EXPECT_EQ(bmtest::readFile(files[1]["path"].get<std::string>()).substr(1, 3), "PNG");
}

// File names are bytes: a name that is not UTF-8 is shown with U+FFFD and arrives as it was.
TEST_F(SheetModel, AFileNameThatIsNotUTF8IsDeliveredWithItsBytes) {
    auto netext = startNetext();
    // The byte 0xff never occurs in valid UTF-8. The escape ends at the "n" because that is no
    // hexadecimal digit; a letter from a to f there would be read as part of it.
    const std::string name = "bad\xffname.txt";
    bmtest::writeFile(dir.path() / name, "x");
    // The tap comes before --print-model here, so the one model printed already shows the result
    // of the transfer.
    const SheetRun run = sheet({(dir.path() / name).string(), "--tap-device", "ada-pixel",
                                "--print-model", "--print-views", "--done"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    ASSERT_EQ(run.models.size(), 1u);
    const json& files = run.models[0]["files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["name"], "bad\uFFFDname.txt");
    // If the device were missing, row() would give a null that is not const; indexing it yields
    // null again, so the comparison fails without throwing.
    EXPECT_EQ(SheetRun::row(run.models[0], "ada-pixel")["send"]["status"], "sent");
    // The views show it so too.
    EXPECT_TRUE(std::any_of(run.views.begin(), run.views.end(), [](const json& v) {
        return v["text"].get<std::string>().starts_with("bad\uFFFDname.txt");
    })) << run.standardError;
    std::vector<std::string> received;
    // On Linux a path keeps the raw bytes of the name, so the comparison with the original is byte
    // for byte.
    for (const auto& entry : fs::directory_iterator(inbox() / "nDemoDroid5CNTRL")) {
        received.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(received, std::vector<std::string>{name});
    EXPECT_EQ(bmtest::readFile(inbox() / "nDemoDroid5CNTRL" / name), "x");
}

// What is neither a regular file nor a folder is refused, with its reason, before any upload:
// reading a FIFO would wait for a writer for ever.
TEST_F(SheetModel, FIFOsSocketsAndDevicesAreRefusedBeforeAnyUpload) {
    auto netext = startNetext();
    const fs::path fifo = dir.path() / "f";
    // No one ever opens the pipe for writing, so a sheet that tried to read it would block until
    // exits() stopped it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketFile = dir.path() / "s";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit into sun_path, which holds 108 bytes on Linux; snprintf would cut a longer
    // one and bind() would then create a different file.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
    // Binding is enough to create the socket file. There is no listen(), since nothing has to
    // connect.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Pairs each path with the exact words the sheet must give as its reason.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {fifo.string(), "it is a named pipe (FIFO), not a regular file or folder"},
        {socketFile.string(), "it is a socket, not a regular file or folder"},
        {"/dev/zero", "it is a character device, not a regular file or folder"},
    };
    for (const auto& c : cases) {
        // The tap is asked for too: there must be no row to tap.
        const SheetRun run = sheet({c.path, "--print-model", "--tap-device", "ada-server"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        // The model is printed before the tap fails, so there is one even though the run ends
        // badly.
        ASSERT_EQ(run.models.size(), 1u) << c.path << "\n" << run.standardError;
        EXPECT_EQ(run.models[0]["setup"]["state"], "fileLoadingFailed") << c.path;
        EXPECT_EQ(run.models[0]["setup"]["error"], "invalidFileCount") << c.path;
        EXPECT_EQ(run.models[0]["files"], json::array()) << c.path;
        // For the last case this looks for "Not sharing /dev/zero: it is a character device, not a
        // regular file or folder".
        EXPECT_NE(run.standardError.find("Not sharing " + c.path + ": " + c.reason),
                  std::string::npos)
            << run.standardError;
        EXPECT_NE(run.standardError.find("bm-share: no device named ada-server"), std::string::npos)
            << run.standardError;
    }
    ::close(listening);
    // The inbox may not exist when nothing was uploaded. With an error code the iterator then
    // equals the end iterator, giving a distance of 0 and no exception.
    std::error_code ec;
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(inbox(), ec),
                            fs::recursive_directory_iterator()),
              0);
}

// The order of the blocks matters: the first needs an absent network extension, so startNetext()
// comes only after it, and the others run with one present.
TEST_F(SheetModel, FailuresEndWithTheirStateAndStatusOne) {
    const fs::path file = dir.path() / "a.txt";
    bmtest::writeFile(file, "a");
    {
        // Nobody serves the network extension's socket.
        const SheetRun run = sheet({file.string(), "--print-model"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        ASSERT_EQ(run.models.size(), 1u) << run.standardError;
        EXPECT_EQ(run.models[0]["setup"]["state"], "targetLoadingFailed");
        // The key is still there with an empty array, so a reader of the model need not handle a
        // missing list.
        EXPECT_EQ(run.models[0]["sections"], json::array());
    }
    auto netext = startNetext();
    {
        // Done, with no request to complete.
        const SheetRun run = sheet({"--no-context", "--print-model", "--done"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        ASSERT_EQ(run.models.size(), 1u) << run.standardError;
        EXPECT_EQ(run.models[0]["setup"]["state"], "fileLoadingFailed");
        EXPECT_EQ(run.models[0]["setup"]["error"], "noExtensionContext");
    }
    {
        const SheetRun run = sheet({file.string(), "--tap-device", "nobody-here", "--print-model"});
        EXPECT_EQ(run.status, 1) << run.standardError;
        // The steps stop at the one that failed.
        EXPECT_TRUE(run.models.empty());
        EXPECT_NE(run.standardError.find("bm-share: no device named nobody-here in the list"),
                  std::string::npos)
            << run.standardError;
    }
    {
        const SheetRun run = sheet({"--frobnicate"});
        // Status 2 stands for arguments the program can't use, as opposed to 1 for a sheet that
        // ran and did not succeed.
        EXPECT_EQ(run.status, 2) << run.standardError;
        EXPECT_NE(run.standardError.find("unknown option --frobnicate"), std::string::npos);
    }
}

}  // namespace
