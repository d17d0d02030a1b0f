#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/views/View.h"

namespace platform::ui {
namespace {

// Descriptions share blocks: each one aligned as its type needs, apart from its neighbours, and
// whole when the others around it have gone.
TEST(DescBlocks, DescriptionsAreAlignedApartAndOutliveTheirNeighbours) {
    struct alignas(16) Wide {
        std::uint64_t a = 1, b = 2;
    };
    std::vector<std::shared_ptr<Wide>> wides;
    std::vector<std::shared_ptr<std::string>> texts;
    for (int i = 0; i < 3000; ++i) {
        wides.push_back(detail::makeDesc<Wide>());
        texts.push_back(detail::makeDesc<std::string>(std::string(std::size_t(i % 700), char('a' + i % 26))));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(wides.back().get()) % alignof(Wide), 0u);
    }
    // Every other one goes; the rest keep their values, and new ones do not land on them.
    for (std::size_t i = 0; i < wides.size(); i += 2) {
        wides[i].reset();
        texts[i].reset();
    }
    std::vector<std::shared_ptr<Wide>> more;
    for (int i = 0; i < 3000; ++i) more.push_back(detail::makeDesc<Wide>(Wide{7, 8}));
    for (std::size_t i = 1; i < wides.size(); i += 2) {
        ASSERT_EQ(wides[i]->a, 1u);
        ASSERT_EQ(wides[i]->b, 2u);
        ASSERT_EQ(*texts[i], std::string(i % 700, char('a' + i % 26)));
    }
    for (const auto& m : more) ASSERT_EQ(m->a + m->b, 15u);
    // A description larger than a block's share is an allocation of its own.
    auto large = detail::makeDesc<std::array<char, 20000>>();
    large->fill('x');
    EXPECT_EQ((*large)[19999], 'x');
}

// Views are values: made on one thread, they may be dropped on another, also after the thread
// that made them has ended.
TEST(DescBlocks, ViewsMadeOnOneThreadGoOnAnother) {
    std::vector<View> made;
    std::thread maker([&] {
        for (int i = 0; i < 5000; ++i)
            made.push_back(VStack({Text::verbatim("row " + std::to_string(i)), Divider().padding(4)}));
    });
    maker.join();
    std::thread dropper([&] {
        for (std::size_t i = 0; i < made.size(); i += 2) made[i] = EmptyView();
    });
    dropper.join();
    for (std::size_t i = 1; i < made.size(); i += 2) EXPECT_EQ(made[i].desc()->typeName(), "VStack");
    made.clear();
}

}  // namespace
}  // namespace platform::ui
