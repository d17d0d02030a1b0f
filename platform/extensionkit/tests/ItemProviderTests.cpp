/*
 * Exercises item providers from registration to delivery: which type identifiers a provider lists,
 * which one answers a request, and how the item or error arrives. Most provider tests go through
 * loadAndWait, which turns the asynchronous completion into a LoadResult. The later tests cover
 * the text forms of items, the conversion between paths and file URLs, and the coroutine form of
 * loading, which must come back to the caller's executor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "platform/extensionkit/ItemProviderError.h"
#include "platform/extensionkit/LoadItem.h"
#include "platform/extensionkit/NSItemProvider.h"
#include "platform/extensionkit/UTType.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace platform::extensionkit;

// One load's outcome, with the thread it arrived on and how often the completion ran.
struct LoadResult {
    std::optional<LoadedItem> item;
    std::exception_ptr error;
    std::thread::id thread;
    // Lets a test check that a load, failed or not, reports once.
    int calls = 0;
};

// Blocks until the completion has run on its own thread, then returns a copy of what it recorded.
// The mutex guards the result, which both threads touch.
LoadResult loadAndWait(const NSItemProvider& provider, const std::string& typeIdentifier) {
    auto state = std::make_shared<std::pair<std::mutex, LoadResult>>();
    std::condition_variable done;
    provider.loadItem(typeIdentifier,
                      [state, &done](std::optional<LoadedItem> item, std::exception_ptr error) {
                          std::lock_guard lock(state->first);
                          state->second.item = std::move(item);
                          state->second.error = error;
                          state->second.thread = std::this_thread::get_id();
                          ++state->second.calls;
                          // Notified while the lock is held: the waiter cannot wake, return and
                          // destroy the condition variable until this completion has let go of the
                          // mutex.
                          done.notify_all();
                      });
    std::unique_lock lock(state->first);
    // The predicate covers a completion that ran before the wait began, whose notification would
    // otherwise be missed.
    EXPECT_TRUE(
        done.wait_for(lock, std::chrono::seconds(30), [&] { return state->second.calls > 0; }));
    return state->second;
}

// The pointer must not be null, as rethrow_exception requires; the caller asserts that first. An
// exception of another type is reported as unknown.
ItemProviderError::Code errorCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ItemProviderError& e) {
        return e.code();
    } catch (...) {
        return ItemProviderError::Code::unknown;
    }
}

TEST(NSItemProvider, FileProviderRegistersItsTypeThenFileURLAndLoadsTheURL) {
    bmtest::TemporaryDirectory dir;
    // The space and the percent sign both need escaping in a URL: "my notes %1.txt" becomes
    // "my%20notes%20%251.txt", and path() must undo it exactly.
    auto path = dir / "my notes %1.txt";
    bmtest::writeFile(path, "some text\n");
    auto provider = NSItemProvider::forFile(path);
    EXPECT_EQ(provider->registeredTypeIdentifiers(),
              (std::vector<std::string>{"public.plain-text", "public.file-url"}));

    // public.url is not registered, but public.file-url conforms to it.
    for (const char* id : {"public.url", "public.file-url", "public.text"}) {
        auto result = loadAndWait(*provider, id);
        ASSERT_TRUE(result.item) << id;
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.calls, 1);
        EXPECT_NE(result.thread, std::this_thread::get_id());
        const auto* url = std::get_if<ItemURL>(&*result.item);
        ASSERT_NE(url, nullptr);
        EXPECT_TRUE(url->isFileURL());
        EXPECT_NE(url->absoluteString.find("my%20notes%20%251.txt"), std::string::npos);
        EXPECT_EQ(url->path(), path);
    }

    // A type that nothing registered conforms to is an error delivered through the completion, not
    // a call that stays silent.
    auto missing = loadAndWait(*provider, "public.image");
    EXPECT_FALSE(missing.item);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(errorCode(missing.error), ItemProviderError::Code::itemUnavailable);
    EXPECT_EQ(loadAndWait(*provider, "com.example.nothing").calls, 1);
}

TEST(NSItemProvider, FolderProviderHasFolderTypeAndDirectoryURL) {
    bmtest::TemporaryDirectory dir;
    std::filesystem::create_directory(dir / "album");
    auto provider = NSItemProvider::forFile(dir / "album");
    EXPECT_EQ(provider->registeredTypeIdentifiers(),
              (std::vector<std::string>{"public.folder", "public.file-url"}));
    auto result = loadAndWait(*provider, "public.url");
    ASSERT_TRUE(result.item);
    const auto& url = std::get<ItemURL>(*result.item);
    // The URL of a directory ends in a slash, while path() returns the name without it, so both
    // forms are checked.
    EXPECT_EQ(url.absoluteString.back(), '/');
    EXPECT_EQ(url.path(), dir / "album");
}

TEST(NSItemProvider, URLTextAndImageProviders) {
    auto web = NSItemProvider::forURL(ItemURL{"https://example.com/a?b=c"});
    EXPECT_EQ(web->registeredTypeIdentifiers(), std::vector<std::string>{"public.url"});
    // Conformance runs one way: a file URL is a URL, but a web URL is not a file URL.
    EXPECT_FALSE(web->hasItemConformingToTypeIdentifier("public.file-url"));
    auto loaded = loadAndWait(*web, "public.url");
    ASSERT_TRUE(loaded.item);
    EXPECT_EQ(std::get<ItemURL>(*loaded.item).absoluteString, "https://example.com/a?b=c");
    // A URL that is not a file URL has no path.
    EXPECT_FALSE(std::get<ItemURL>(*loaded.item).path());

    // Made from a URL, the provider lists just the URL type; forFile would add the type of the
    // file in front.
    auto file = NSItemProvider::forURL(ItemURL::fileURL("/tmp/x.webloc"));
    EXPECT_EQ(file->registeredTypeIdentifiers(), std::vector<std::string>{"public.file-url"});
    EXPECT_TRUE(file->hasItemConformingToTypeIdentifier("public.url"));

    auto text = NSItemProvider::forText("héllo");
    EXPECT_EQ(text->registeredTypeIdentifiers(),
              std::vector<std::string>{"public.utf8-plain-text"});
    // The registered UTF-8 type conforms to the plain text type asked for here and below.
    EXPECT_TRUE(text->hasItemConformingToTypeIdentifier("public.plain-text"));
    EXPECT_FALSE(text->hasItemConformingToTypeIdentifier("public.url"));
    auto words = loadAndWait(*text, "public.plain-text");
    ASSERT_TRUE(words.item);
    EXPECT_EQ(std::get<std::string>(*words.item), "héllo");

    // The length is passed because the literal contains NUL bytes; built from the pointer alone,
    // the string would stop after 8 of its 16 bytes.
    std::string pngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    auto image =
        NSItemProvider::forImage(std::vector<std::uint8_t>(pngHead.begin(), pngHead.end()));
    EXPECT_EQ(image->registeredTypeIdentifiers(), std::vector<std::string>{"public.png"});
    auto picture = loadAndWait(*image, "public.image");
    ASSERT_TRUE(picture.item);
    EXPECT_EQ(std::get<ItemImage>(*picture.item).encoded.size(), 16u);

    // Bytes of no recognised format fall back to the general image type.
    auto unknown = NSItemProvider::forImage({1, 2, 3});
    EXPECT_EQ(unknown->registeredTypeIdentifiers(), std::vector<std::string>{"public.image"});
}

// Registers an item that merely conforms to text first, then the same identifier twice, then a
// handler that throws, so that order, duplicates and errors can be told apart by what comes back.
TEST(NSItemProvider, RegistrationOrderDuplicatesAndFailingHandlers) {
    auto provider = NSItemProvider::make();
    provider->registerItem("public.rtf", LoadedItem(ItemData{'{', '}'}));
    provider->registerItem("public.utf8-plain-text", LoadedItem(std::string("first")));
    provider->registerItem("public.utf8-plain-text", LoadedItem(std::string("second")));
    provider->registerItem("com.example.private", NSItemProvider::LoadHandler([]() -> LoadedItem {
                               throw std::runtime_error("disk on fire");
                           }));
    // The duplicate adds no second entry to the list, and the load below shows that the first item
    // registered is the one kept.
    EXPECT_EQ(
        provider->registeredTypeIdentifiers(),
        (std::vector<std::string>{"public.rtf", "public.utf8-plain-text", "com.example.private"}));
    // The exact identifier wins over an earlier registration that merely conforms.
    auto text = loadAndWait(*provider, "public.utf8-plain-text");
    EXPECT_EQ(std::get<std::string>(*text.item), "first");
    // Nothing is registered as public.text itself, so the earliest conforming entry answers: the
    // RTF data, not the string.
    auto anyText = loadAndWait(*provider, "public.text");
    EXPECT_TRUE(std::holds_alternative<ItemData>(*anyText.item));

    auto failed = loadAndWait(*provider, "com.example.private");
    EXPECT_FALSE(failed.item);
    ASSERT_TRUE(failed.error);
    // The handler's own exception arrives unchanged, not wrapped in an ItemProviderError.
    try {
        std::rethrow_exception(failed.error);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
    }
}

TEST(NSItemProvider, DescriptionListsTheTypes) {
    auto provider = NSItemProvider::make();
    provider->registerItem("public.png", LoadedItem(ItemImage{}));
    provider->registerItem("public.file-url", LoadedItem(ItemURL{"file:///a.png"}));
    auto text = provider->description();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix;
    // the digits after it vary from run to run.
    EXPECT_EQ(text.rfind("<NSItemProvider: 0x", 0), 0u) << text;
    EXPECT_NE(text.find("> {types = (\n    \"public.png\",\n    \"public.file-url\"\n)}"),
              std::string::npos)
        << text;
}

TEST(LoadedItem, Descriptions) {
    EXPECT_EQ(describe(LoadedItem(std::string("abc"))), "abc");
    EXPECT_EQ(describe(LoadedItem(ItemURL{"https://x.y/"})), "https://x.y/");
    // Bytes are written in hex in groups of four, so five bytes give one full group and a single
    // byte after the space.
    EXPECT_EQ(describe(LoadedItem(ItemData{'h', 'e', 'l', 'l', 'o'})),
              "{length = 5, bytes = 0x68656c6c 6f}");
    platform::foundation::PlistDictionary dictionary;
    dictionary.set("URL", platform::foundation::PlistValue("https://x.y/"));
    EXPECT_EQ(describe(LoadedItem(dictionary)), "{\n    URL = \"https://x.y/\";\n}");
    // Longer data is shortened after two groups. The first 45 characters end just after the dots,
    // so the rest of the form is left open.
    EXPECT_EQ(describe(LoadedItem(ItemData(40, 0xab))).substr(0, 45),
              "{length = 40, bytes = 0xabababab abababab ...");
}

TEST(ItemURL, FilePathsRoundTrip) {
    // The second path holds characters with a meaning of their own in a URL: unescaped, '#' would
    // begin a fragment, '?' a query and '%' an escape. The others cover plain ASCII, non-ASCII
    // names and the bare root.
    for (const char* path : {"/tmp/plain.txt", "/tmp/with space/and%percent#hash?.txt",
                             "/tmp/ünïcödé/文件.png", "/"}) {
        auto url = ItemURL::fileURL(path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(url.absoluteString.find(' '), std::string::npos);
        EXPECT_EQ(url.path(), std::filesystem::path(path)) << url.absoluteString;
    }
    EXPECT_EQ(ItemURL::fileURL("/a b").absoluteString, "file:///a%20b");
    // The scheme is compared without regard to case.
    EXPECT_EQ(ItemURL{"FILE:///x"}.path(), std::filesystem::path("/x"));
    // An empty host and localhost both mean this machine; a file URL naming another host yields no
    // path.
    EXPECT_EQ(ItemURL{"file://localhost/x"}.path(), std::filesystem::path("/x"));
    EXPECT_FALSE(ItemURL{"file://elsewhere/x"}.path());
    EXPECT_FALSE(ItemURL{"https://x/"}.isFileURL());
}

// The awaitable resumes on the awaiting coroutine's own executor, once, with the item or by
// throwing the load's error.
TEST(LoadItem, AwaitsTheLoadOnTheCallersExecutor) {
    auto provider = NSItemProvider::forText("awaited");
    boost::asio::io_context context;
    // Without the guard run() could return before the coroutine is spawned, or while the load is
    // under way on another thread and the context has nothing queued.
    auto work = boost::asio::make_work_guard(context);
    std::thread runner([&] { context.run(); });

    std::atomic<std::thread::id> resumedOn;
    // The coroutine uses the captures stored in this lambda object, so body must outlive it;
    // waiting for the future below ensures that when the test passes.
    auto body = [&]() -> boost::asio::awaitable<std::string> {
        auto item = co_await loadItem(provider, "public.plain-text");
        resumedOn = std::this_thread::get_id();
        std::string outcome = std::get<std::string>(item);
        try {
            // The same coroutine goes on to a load that fails, showing that an error is thrown at
            // the co_await and can be caught there.
            co_await loadItem(provider, "public.image");
            outcome += " and no error";
        } catch (const ItemProviderError& e) {
            outcome += e.code() == ItemProviderError::Code::itemUnavailable ? " then unavailable"
                                                                            : " then other";
        }
        co_return outcome;
    };
    auto future = boost::asio::co_spawn(context, body(), boost::asio::use_future);
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(future.get(), "awaited then unavailable");
    // The provider completes on another thread, so this shows that the awaitable moved back to the
    // context's one running thread.
    EXPECT_EQ(resumedOn.load(), runner.get_id());
    // The guard must go before the join, or run() would not return and the join would wait
    // forever.
    work.reset();
    runner.join();
}

}  // namespace
