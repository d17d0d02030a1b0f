// The headless sheet's command line and the share request made of it.

#include <gtest/gtest.h>

#include <any>

#include "platform/extensionkit/NSExtensionItem.h"
#include "share/headless/HeadlessOptions.h"
#include "share/headless/ShareRequest.h"
#include "tests/support/TestSupport.h"

namespace {

using Kind = HeadlessOptions::Attachment::Kind;

// Mixes all kinds of attachment with actions to show that the two are kept apart, and that only
// the attachments' order relative to one another matters.
TEST(HeadlessOptions, KeepsTheItemsInOrderAndTheActions) {
    const auto options = HeadlessOptions::parse(
        {"a.txt", "--text", "hello", "--url", "https://example.com/", "--image", "p.png",
         "--search", "mac", "--search", "ada", "--send", "ada-macbook", "--", "--odd"});
    const std::vector<HeadlessOptions::Attachment> expected{{Kind::file, "a.txt"},
                                                            {Kind::text, "hello"},
                                                            {Kind::url, "https://example.com/"},
                                                            {Kind::image, "p.png"},
                                                            {Kind::file, "--odd"}};
    // "--odd" is a file here because it follows "--"; without that it would be refused as an
    // unknown option.
    EXPECT_EQ(options.attachments, expected);
    EXPECT_EQ(options.searches, (std::vector<std::string>{"mac", "ada"}));
    EXPECT_EQ(options.sendTo, "ada-macbook");
    EXPECT_FALSE(options.noContext);
}

// Each list breaks one rule: a missing value, an empty value, an unknown option, an empty file
// name, or something to share next to --no-context.
TEST(HeadlessOptions, RefusesWhatItCannotDo) {
    const std::vector<std::vector<std::string>> bad{
        {"--text"},
        {"--url", ""},
        {"--send", ""},
        {"--bogus"},
        {""},
        {"--no-context", "a.txt"},
        {"--no-context", "--content-text", "x"},
    };
    for (const auto& arguments : bad) {
        // The arguments are printed on failure, since the loop would not show which list was
        // accepted.
        EXPECT_THROW(HeadlessOptions::parse(arguments), HeadlessOptions::UsageError)
            << testing::PrintToString(arguments);
    }
}

TEST(ShareRequest, OneItemWithAnAttachmentPerThingAndTheContentText) {
    bmtest::TemporaryDirectory dir{"bm-share-request"};
    // The file has to exist, as makeShareRequest() refuses a missing one.
    bmtest::writeFile(dir.path() / "a.txt", "a");
    auto options = HeadlessOptions::parse(
        {(dir.path() / "a.txt").string(), "--text", "hi", "--content-text", "look"});
    auto context = makeShareRequest(options);
    ASSERT_TRUE(context);
    ASSERT_EQ(context->inputItems().size(), 1u);
    // The items are held as std::any, so the cast must name the exact shared_ptr type or it
    // throws.
    auto item = std::any_cast<std::shared_ptr<platform::extensionkit::NSExtensionItem>>(
        context->inputItems()[0]);
    ASSERT_TRUE(item->attachments);
    // Two and not three: the content text belongs to the item and is no attachment.
    ASSERT_EQ(item->attachments->size(), 2u);
    EXPECT_TRUE((*item->attachments)[0]->hasItemConformingToTypeIdentifier("public.file-url"));
    EXPECT_TRUE((*item->attachments)[1]->hasItemConformingToTypeIdentifier("public.plain-text"));
    ASSERT_TRUE(item->attributedContentText);
    EXPECT_EQ(item->attributedContentText->string, "look");

    EXPECT_FALSE(makeShareRequest(HeadlessOptions::parse({"--no-context"})));
    // "gone" is never created, so this is the missing file case.
    EXPECT_THROW(makeShareRequest(HeadlessOptions::parse({(dir.path() / "gone").string()})),
                 ShareRequestError);
    // The path exists but is a folder, which cannot be read as image data.
    EXPECT_THROW(makeShareRequest(HeadlessOptions::parse({"--image", dir.path().string()})),
                 ShareRequestError);
}

}  // namespace
