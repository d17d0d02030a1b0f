// The share-sheet host's command line and the share request made of it.

#include <gtest/gtest.h>

#include <any>

#include "platform/extensionkit/NSExtensionItem.h"
#include "platform/extensionkit/host/ExtensionHostOptions.h"
#include "platform/extensionkit/host/ShareRequest.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace platform::extensionkit;
using Kind = ExtensionHostOptions::Attachment::Kind;
using Step = ScriptStep::Kind;

// Things to share and scripted steps may be mixed on the command line; each kind lands in its own
// list, in the order given, and a repeated option such as --search adds an entry instead of
// replacing the last.
TEST(ExtensionHostOptions, KeepsTheItemsAndTheStepsInOrder) {
    const auto options = ExtensionHostOptions::parse(
        {"a.txt", "--text", "hello", "--url", "https://example.com/", "--image", "p.png",
         "--search", "mac", "--search", "ada", "--snapshot", "1.png", "--tap-device",
         "ada-macbook", "--open-info", "--print-views", "--print-model", "--done", "--headless", "--appearance", "dark", "--scale", "1", "--", "--odd"});
    // A bare argument is a file. After "--" that holds even for one that looks like an option, so
    // "--odd" becomes the fifth attachment.
    const std::vector<ExtensionHostOptions::Attachment> expected{
        {Kind::file, "a.txt"}, {Kind::text, "hello"}, {Kind::url, "https://example.com/"},
        {Kind::image, "p.png"}, {Kind::file, "--odd"}};
    EXPECT_EQ(options.attachments, expected);
    // Steps that take no argument carry an empty value.
    const std::vector<ScriptStep> steps{{Step::search, "mac"},
                                        {Step::search, "ada"},
                                        {Step::snapshot, "1.png"},
                                        {Step::tapDevice, "ada-macbook"},
                                        {Step::openInfo, ""},
                                        {Step::printViews, ""},
                                        {Step::printModel, ""},
                                        {Step::done, ""}};
    EXPECT_EQ(options.steps, steps);
    EXPECT_TRUE(options.headless);
    EXPECT_FALSE(options.noContext);
    EXPECT_EQ(options.appearance, ExtensionHostOptions::Appearance::dark);
    EXPECT_EQ(options.scale, 1);
}

// Covers an option whose value is missing, empty or out of range, an unknown option, an empty file
// name, and --no-context together with something to share, which contradict each other.
TEST(ExtensionHostOptions, RefusesWhatItCannotDo) {
    const std::vector<std::vector<std::string>> bad{
        {"--text"},
        {"--url", ""},
        {"--tap-device", ""},
        {"--snapshot", ""},
        {"--appearance", "blue"},
        {"--scale", "0"},
        {"--bogus"},
        {""},
        {"--no-context", "a.txt"},
        {"--no-context", "--content-text", "x"},
    };
    // The type matters: NSExtensionMain catches UsageError to print the usage and return 2. The
    // arguments are printed to tell which case failed.
    for (const auto& arguments : bad) {
        EXPECT_THROW(ExtensionHostOptions::parse(arguments), ExtensionHostOptions::UsageError)
            << testing::PrintToString(arguments);
    }
}

TEST(ShareRequest, OneItemWithAnAttachmentPerThingAndTheContentText) {
    bmtest::TemporaryDirectory dir{"bm-share-request"};
    // The file must exist, because the request checks its path.
    bmtest::writeFile(dir.path() / "a.txt", "a");
    auto options = ExtensionHostOptions::parse(
        {(dir.path() / "a.txt").string(), "--text", "hi", "--content-text", "look"});
    int completions = 0;
    // The hook runs on the completing thread before completeRequest returns, so a plain int can be
    // checked right after the call.
    auto context = makeShareRequest(options, [&](const std::vector<std::any>&) { ++completions; });
    ASSERT_TRUE(context);
    ASSERT_EQ(context->inputItems().size(), 1u);
    // This form of any_cast throws if the item were stored as another type, which would fail the
    // test.
    auto item = std::any_cast<std::shared_ptr<NSExtensionItem>>(context->inputItems()[0]);
    ASSERT_TRUE(item->attachments);
    ASSERT_EQ(item->attachments->size(), 2u);
    // Attachments follow the command line: the file first, then the text. The text matches
    // public.plain-text by conformance, not by its exact type.
    EXPECT_TRUE((*item->attachments)[0]->hasItemConformingToTypeIdentifier("public.file-url"));
    EXPECT_TRUE((*item->attachments)[1]->hasItemConformingToTypeIdentifier("public.plain-text"));
    ASSERT_TRUE(item->attributedContentText);
    EXPECT_EQ(item->attributedContentText->string, "look");
    context->completeRequest({});
    EXPECT_EQ(completions, 1);

    // No context is made, so the empty hook is not called.
    EXPECT_FALSE(makeShareRequest(ExtensionHostOptions::parse({"--no-context"}), {}));
    // Parsing accepts the name without looking at the disk; the error comes when the request is
    // built.
    EXPECT_THROW(makeShareRequest(ExtensionHostOptions::parse({(dir.path() / "gone").string()}), {}),
                 ShareRequestError);
    // The directory exists, so this reaches the separate check for images.
    EXPECT_THROW(makeShareRequest(ExtensionHostOptions::parse({"--image", dir.path().string()}), {}),
                 ShareRequestError);
}

}  // namespace
