/*
 * Checks how a flat list of file targets turns into ordered sections, and how a section compares,
 * hashes and titles itself. The grouping tests build targets with the shared helpers, pass them to
 * makeTargetSets and read back each section's owner, target list and row names. The identity and
 * header tests fill in a SkiffTargetSet by hand instead, so they depend on no grouping. The only
 * state shared between tests is the helper's node ID counter, and no expectation here relies on
 * its value.
 */
#include "share/targets/SkiffTargetSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/foundation/localization/Localization.h"
#include "share/targets/SkiffTargetOwnership.h"
#include "share/targets/tests/TargetsTestSupport.h"

namespace {

using platform::foundation::Color;
using platform::foundation::NSLocalizedString;
using targetstest::makeTarget;
using targetstest::names;
using targetstest::user;

// Reads the names from the row view models, not from set.targets, because the two can differ: rows
// are sorted and limited to the section, while targets keeps input order and may hold more than
// the rows show.
std::vector<std::string> rowNames(const SkiffTargetSet& set) {
    std::vector<std::string> out;
    for (const auto& row : set.targetViewModels)
        out.push_back(row->rawDeviceName);
    return out;
}

TEST(TargetOwnershipTest, RawValuesAndCases) {
    // The array order matters as well as its content, since the loop below uses the raw value as
    // an index into it.
    EXPECT_EQ(SkiffTargetOwnerships::allCases,
              (std::array{SkiffTargetOwnership::selfOwned, SkiffTargetOwnership::otherDevice,
                          SkiffTargetOwnership::taggedDevice}));
    // Goes one step past each end: -1 and 3 must give no value, while 0, 1 and 2 must survive the
    // round trip to a case and back.
    for (int raw = -1; raw <= 3; ++raw) {
        const auto ownership = SkiffTargetOwnerships::fromRawValue(raw);
        if (raw < 0 || raw > 2) {
            EXPECT_FALSE(ownership.has_value()) << raw;
        } else {
            // ASSERT rather than EXPECT, because the next lines dereference the optional.
            ASSERT_TRUE(ownership.has_value()) << raw;
            EXPECT_EQ(rawValue(*ownership), raw);
            EXPECT_EQ(*ownership, SkiffTargetOwnerships::allCases[raw]);
        }
    }
    EXPECT_EQ(caseName(SkiffTargetOwnership::taggedDevice), "taggedDevice");
}

TEST(TargetGroupingTest, SectionsOwnTaggedThenOwnersByDisplayName) {
    const auto me = user(1, "Me Myself");
    const auto ann = user(2, "Ann");
    const auto bob = user(3, "Bob");
    // The login name puts this owner's targets in the tagged section; the display name "Tags" has
    // no part in it.
    const auto tags = user(4, "Tags", "tagged-devices");
    // The input runs nearly opposite to the expected section order, so a result that merely kept
    // input order would fail. A and C have no sharer, yet only A is the user's own, because C has
    // the tagged login. D has a sharer but no owner and must vanish.
    const std::vector<FileTarget> input{
        makeTarget({"E", "linux", 7, bob}), makeTarget({"D", "linux", 7, std::nullopt}),
        makeTarget({"C", "linux", std::nullopt, tags}), makeTarget({"B", "iOS", 9, ann}),
        makeTarget({"A", "macOS", std::nullopt, me}),
        // Tagged by its owner's login even when the node has a sharer.
        makeTarget({"C2", "linux", 5, tags})};

    const auto sets = SkiffTargetSet::makeTargetSets(input);
    // Stops the test here on a wrong count, as the lines below index up to sets[3].
    ASSERT_EQ(sets.size(), 4u);

    EXPECT_EQ(sets[0].ownership, SkiffTargetOwnership::selfOwned);
    EXPECT_EQ(sets[0].owner, me);
    EXPECT_EQ(rowNames(sets[0]), (std::vector<std::string>{"A"}));
    // The own section carries the whole input, all six targets, although it shows the single row
    // "A".
    EXPECT_EQ(*sets[0].targets, input);

    EXPECT_EQ(sets[1].ownership, SkiffTargetOwnership::taggedDevice);
    // Both tagged targets have an owner, but the section itself drops it; the header relies on
    // that absence to pick the tagged title.
    EXPECT_FALSE(sets[1].owner.has_value());
    EXPECT_EQ(rowNames(sets[1]), (std::vector<std::string>{"C", "C2"}));
    EXPECT_EQ(*sets[1].targets, input);

    EXPECT_EQ(sets[2].ownership, SkiffTargetOwnership::otherDevice);
    EXPECT_EQ(sets[2].owner, ann);
    EXPECT_EQ(rowNames(sets[2]), (std::vector<std::string>{"B"}));
    // Unlike the two sections before it, another person's section carries just that person's
    // targets.
    EXPECT_EQ(names(*sets[2].targets), (std::vector<std::string>{"B"}));

    EXPECT_EQ(sets[3].owner, bob);
    EXPECT_EQ(rowNames(sets[3]), (std::vector<std::string>{"E"}));

    for (const auto& set : sets) {
        EXPECT_FALSE(set.filter.has_value());
        for (const auto& row : set.targetViewModels) {
            EXPECT_NE(row->rawDeviceName, "D") << "a shared node without owner is listed";
            // Rows start plain.
            EXPECT_TRUE(row->deviceName->attributedString().runs().front().attributes.empty());
        }
    }
    // No input means no sections at all, not an empty own or tagged section.
    EXPECT_TRUE(SkiffTargetSet::makeTargetSets({}).empty());
}

TEST(TargetGroupingTest, RowOrderIsCodePointOrderAscendingOrDescending) {
    const auto me = user(1, "Me");
    const auto ann = user(2, "Ann");
    // The two last but one entries look alike but differ in bytes: the first is the single code
    // point U+00C9, the second is E followed by the combining accent U+0301.
    const auto names =
        std::vector<std::string>{"Beta", "alpha", "Alpha", "\u00C9clair", "E\u0301clair", "Zeta"};
    std::vector<FileTarget> own;
    std::vector<FileTarget> shared;
    for (const auto& name : names) {
        // The same names go in twice: without a sharer they form the own section, with one they
        // form Ann's, so the two sort directions can be compared on equal data.
        own.push_back(makeTarget({name, std::nullopt, std::nullopt, me}));
        shared.push_back(makeTarget({name, std::nullopt, 5, ann}));
    }
    // Upper case before lower case, not localised; the two spellings of "Éclair" are equal and
    // keep their input order in both directions.
    const auto ownSets = SkiffTargetSet::makeTargetSets(own);
    ASSERT_EQ(ownSets.size(), 1u);
    // By code point, A (0x41), B and Z come before a (0x61), and U+00C9 comes last. The spelling
    // with the combining accent would land between "Beta" and "Zeta" if its leading plain E were
    // compared, so its place at the end shows that it is compared in composed form.
    EXPECT_EQ(rowNames(ownSets[0]), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "alpha",
                                                              "\u00C9clair", "E\u0301clair"}));
    const auto sharedSets = SkiffTargetSet::makeTargetSets(shared);
    ASSERT_EQ(sharedSets.size(), 1u);
    // Not simply the ascending list reversed: that would put the combining spelling first. The
    // sort has to be stable in this direction too.
    EXPECT_EQ(rowNames(sharedSets[0]),
              (std::vector<std::string>{"\u00C9clair", "E\u0301clair", "alpha", "Zeta", "Beta",
                                        "Alpha"}));
}

TEST(TargetGroupingTest, OwnersSortByDisplayNameAndSplitByFullProfile) {
    const auto zed = user(10, "Zed");
    const auto amy = user(11, "amy");
    const auto bea = user(12, "Bea");
    // Same ID and names as bea; the picture address is the only difference.
    auto beaRenamed = bea;
    beaRenamed.ProfilePicURL = "https://example.com/bea.png";
    // The two targets of zed are kept apart in the input, so they must be gathered by owner and
    // not by adjacency. Five targets with one repeated owner give four sections.
    const auto sets = SkiffTargetSet::makeTargetSets(
        {makeTarget({"z1", std::nullopt, 1, zed}), makeTarget({"a1", std::nullopt, 1, amy}),
         makeTarget({"b1", std::nullopt, 1, bea}), makeTarget({"z2", std::nullopt, 1, zed}),
         makeTarget({"b2", std::nullopt, 1, beaRenamed})});
    ASSERT_EQ(sets.size(), 4u);
    // "Bea" twice: a profile that differs in any field is another dictionary key.
    EXPECT_EQ(sets[0].owner, bea);
    EXPECT_EQ(sets[1].owner, beaRenamed);
    EXPECT_EQ(sets[2].owner, zed);
    // Rows run in descending order while the section's targets, checked next, stay in input order.
    EXPECT_EQ(rowNames(sets[2]), (std::vector<std::string>{"z2", "z1"}));
    EXPECT_EQ(names(*sets[2].targets), (std::vector<std::string>{"z1", "z2"}));
    EXPECT_EQ(sets[3].owner, amy);  // lower case after upper case
}

TEST(TargetSetIdentityTest, EqualityAndHash) {
    // Sets just the two fields that identity can depend on and leaves the others at their
    // defaults.
    auto section = [](SkiffTargetOwnership ownership, std::optional<crewcfg::UserProfile> owner) {
        SkiffTargetSet set;
        set.ownership = ownership;
        set.owner = std::move(owner);
        return set;
    };
    using O = SkiffTargetOwnership;
    // For other devices the owner's ID decides: ID 2 named "Ann" equals ID 2 named "Annie", while
    // ID 3 named "Ann" differs. Without an owner two such sections are unequal even with the same
    // contents.
    const struct {
        SkiffTargetSet a;
        SkiffTargetSet b;
        bool equal;
    } cases[] = {
        {section(O::selfOwned, user(1, "Me")), section(O::selfOwned, user(9, "Other")), true},
        {section(O::taggedDevice, std::nullopt), section(O::taggedDevice, std::nullopt), true},
        {section(O::selfOwned, user(1, "Me")), section(O::taggedDevice, std::nullopt), false},
        {section(O::selfOwned, std::nullopt), section(O::taggedDevice, std::nullopt), false},
        {section(O::otherDevice, user(2, "Ann")), section(O::otherDevice, user(2, "Annie")), true},
        {section(O::otherDevice, user(2, "Ann")), section(O::otherDevice, user(3, "Ann")), false},
        // The ownership is not compared once owners decide.
        {section(O::selfOwned, user(2, "Ann")), section(O::otherDevice, user(2, "Ann")), true},
        {section(O::otherDevice, std::nullopt), section(O::otherDevice, std::nullopt), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << caseName(c.a.ownership) << "/" << caseName(c.b.ownership);
        // Compared the other way round as well, since each side may take a different branch by its
        // ownership.
        EXPECT_EQ(c.b == c.a, c.equal);
        // Own and tagged sections are equal whoever owns them, while the hash follows the owner.
        if (c.equal && c.a.owner && c.b.owner && c.a.owner->ID == c.b.owner->ID) {
            EXPECT_EQ(std::hash<SkiffTargetSet>{}(c.a), std::hash<SkiffTargetSet>{}(c.b));
        }
    }
    // A section without an owner hashes as the largest 64-bit integer, one with an owner as that
    // owner's ID, 42 below.
    EXPECT_EQ(std::hash<SkiffTargetSet>{}(section(O::taggedDevice, std::nullopt)),
              std::hash<std::int64_t>{}(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(std::hash<SkiffTargetSet>{}(section(O::otherDevice, user(42, "x"))),
              std::hash<std::int64_t>{}(42));
    // Rows and filter play no part.
    auto withRows = section(O::otherDevice, user(2, "Ann"));
    // Changed on one side only, so the comparison would fail if either field counted.
    withRows.filter = std::vector<std::string>{"a"};
    withRows.targetViewModels.push_back(std::make_shared<SkiffTargetViewModel>(makeTarget({"r"})));
    EXPECT_EQ(withRows, section(O::otherDevice, user(2, "Ann")));
}

TEST(TargetSetHeaderTest, OwnerNameMarkedByFilterOrTaggedText) {
    const auto tagged = NSLocalizedString("sk_taggedDevicesHeader");
    // A lookup that finds no entry returns the key itself, so this guards the last check, which
    // would otherwise compare key with key.
    EXPECT_NE(tagged, "sk_taggedDevicesHeader") << "the strings table was not found";

    SkiffTargetSet set;
    set.owner = user(2, "Ann Smith");
    EXPECT_EQ(set.headerText(), platform::foundation::AttributedString("Ann Smith"));

    // Lower-case "smi" has to match "Smi". "Ann " takes offsets 0 to 3, so the mark covers 4 up to
    // but not including 7 and splits the name into three runs: "Ann ", "Smi" and "th".
    set.filter = std::vector<std::string>{"smi"};
    const auto marked = set.headerText();
    EXPECT_EQ(marked.string(), "Ann Smith");
    const auto runs = marked.runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].range, (platform::foundation::AttributedString::Range{4, 7}));
    EXPECT_EQ(runs[1].attributes.backgroundColor, Color::blue());
    EXPECT_EQ(runs[1].attributes.foregroundColor, Color::white());

    // Without an owner the section is titled as the tagged devices, whatever its kind.
    SkiffTargetSet ownless;
    // The kind says own device and a filter is set, yet the expected title is the plain tagged
    // text.
    ownless.ownership = SkiffTargetOwnership::selfOwned;
    ownless.filter = std::vector<std::string>{"a"};
    EXPECT_EQ(ownless.headerText(), platform::foundation::AttributedString(tagged));
}

}  // namespace
