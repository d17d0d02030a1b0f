/*
 * Tests the type-erased id through its public interface, with values of several types: integers,
 * pointers, enumerators, strings and a 24-byte struct. The first test checks equality, hashing and
 * typed access; the second follows one value through copies, assignments and moves. The struct and
 * its hash specialisation exist to give the tests a larger custom value.
 */
#include "platform/ui/views/AnyId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui = platform::ui;

namespace {

enum class Side { left, right };

struct Point3 {
    double x, y, z;  // 24 bytes: kept on the heap although it copies as bytes
    bool operator==(const Point3&) const = default;
};

}  // namespace

// Must be declared before the first use that would instantiate this hash, and outside the unnamed
// namespace, which is why that namespace is closed and reopened around it. Equal points give equal
// sums: {1, 2, 3} hashes the double 1 + 6 + 21 = 28.
template <>
struct std::hash<Point3> {
    std::size_t operator()(const Point3& p) const { return std::hash<double>{}(p.x + 3 * p.y + 7 * p.z); }
};

namespace {

// Ids kept inline and ids kept on the heap behave alike: equal by type and value, hashed as
// their values are, readable back as their own type only.
TEST(AnyIdTest, EqualByTypeAndValueAndHashedAsTheValue) {
    struct Case {
        const char* what;
        ui::AnyId a, b;
        bool equal;
    };
    // Both hold 0, so the unequal pointer case shows that addresses are compared and not what they
    // point to.
    int x = 0, y = 0;
    const std::vector<Case> cases = {
        {"equal integers", 42, 42, true},
        {"other integers", 42, 43, false},
        {"the same bits, other types", 1, 1u, false},
        {"int and long", 7, 7L, false},
        {"pointers", &x, &x, true},
        {"other pointers", &x, &y, false},
        {"a pointer and its address as a number", &x, reinterpret_cast<std::uintptr_t>(&x), false},
        {"enumerations", Side::left, Side::left, true},
        {"other enumerators", Side::left, Side::right, false},
        {"booleans", true, true, true},
        {"strings", std::string("row"), "row", true},
        {"other strings", std::string("row"), std::string("rows"), false},
        {"long strings", std::string(100, 'x'), std::string(100, 'x'), true},
        {"a heap value", Point3{1, 2, 3}, Point3{1, 2, 3}, true},
        {"other heap values", Point3{1, 2, 3}, Point3{1, 2, 4}, false},
        {"empty ids", ui::AnyId(), ui::AnyId(), true},
        {"empty and a value", ui::AnyId(), 0, false},
        {"a value and empty", 0, ui::AnyId(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Equality is checked in both directions, since the type test must hold whichever side is
        // asked.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        // Unequal ids may share a hash, so only equal pairs are required to agree.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
    // The hash is exactly that of the stored type's std::hash, with nothing mixed in for the type.
    EXPECT_EQ(ui::AnyId(42).hash(), std::hash<int>{}(42));
    EXPECT_EQ(ui::AnyId(std::string("row")).hash(), std::hash<std::string>{}("row"));
    EXPECT_EQ(ui::AnyId(Point3{1, 2, 3}).hash(), std::hash<Point3>{}(Point3{1, 2, 3}));
    EXPECT_EQ(ui::AnyId().hash(), 0u);

    const ui::AnyId number(42), text(std::string("row")), point(Point3{1, 2, 3});
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(number.get<int>(), nullptr);
    EXPECT_EQ(*number.get<int>(), 42);
    EXPECT_EQ(number.get<unsigned>(), nullptr);
    EXPECT_EQ(number.get<std::string>(), nullptr);
    ASSERT_NE(text.get<std::string>(), nullptr);
    EXPECT_EQ(*text.get<std::string>(), "row");
    EXPECT_EQ(text.get<int>(), nullptr);
    ASSERT_NE(point.get<Point3>(), nullptr);
    EXPECT_EQ(point.get<Point3>()->z, 3);
    EXPECT_EQ(ui::AnyId().get<int>(), nullptr);
}

// Copies keep the value after the original goes, whatever was assigned over what; a moved-from
// id is empty.
TEST(AnyIdTest, CopiesAndMovesKeepTheValue) {
    // The temporaries in the braced list live until the loop ends, so each original stays valid as
    // the reference value while the copies change.
    for (const ui::AnyId& original : {ui::AnyId(5), ui::AnyId(std::string(64, 'r')), ui::AnyId(Point3{4, 5, 6})}) {
        ui::AnyId source = original;
        ui::AnyId copy = source;
        ui::AnyId assigned(std::string("other"));
        assigned = source;
        // Assigned over an integer here and over a string above, so each kind of source value
        // replaces two different kinds of old content.
        ui::AnyId overInline(1);
        overInline = source;
        source = ui::AnyId(std::string("replaced"));  // the first holder of a shared value lets go
        EXPECT_EQ(copy, original);
        EXPECT_EQ(assigned, original);
        EXPECT_EQ(overInline, original);
        EXPECT_FALSE(source == original);

        // Self-assignment through a reference: an assignment that dropped its old value before
        // taking the new one would lose it here.
        ui::AnyId& self = copy;
        copy = self;
        EXPECT_EQ(copy, original);

        ui::AnyId moved = std::move(copy);
        EXPECT_EQ(moved, original);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): what a move leaves
        // Starts with a value of its own, so the move has to replace content rather than fill an
        // empty id.
        ui::AnyId target(std::string("target"));
        target = std::move(moved);
        EXPECT_EQ(target, original);
        EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    }
}

}  // namespace
