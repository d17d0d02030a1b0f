/*
 * Pins down the fixed tables that the settings code relies on: the bundle registry, the category
 * titles with their order, and the text of the settings error. The expected values are written out
 * here instead of being derived, so changing an identifier, an order or a title means changing
 * these tests as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings/BundleIdentifier.h"
#include "core/settings/DefaultsSettingError.h"
#include "core/settings/SettingCategory.h"

namespace {

TEST(RegistryTests, EveryCaseWithItsRawValueAndEdition) {
    // The rows stand in registry order, because the loop below compares them with the list of
    // cases by position.
    const struct {
        BundleIdentifier id;
        const char* raw;
        bool indie;
    } table[] = {
        {BundleIdentifier::macos, "brindlemesh.nwk.macos", false},
        {BundleIdentifier::indie, "brindlemesh.nwk.indie", true},
        {BundleIdentifier::ios, "brindlemesh.nwk.ios", false},
        {BundleIdentifier::macosNetworkExtension, "brindlemesh.nwk.macos.network-extension", false},
        {BundleIdentifier::indieNetworkExtension, "brindlemesh.nwk.indie.network-extension", true},
        {BundleIdentifier::iosNetworkExtension, "brindlemesh.nwk.ios.network-extension", false},
        {BundleIdentifier::iosNetworkExtensionTvos, "brindlemesh.nwk.ios.network-extension-tvos",
         false},
        {BundleIdentifier::macosZoderOrivuvura, "brindlemesh.nwk.macos.share-extension", false},
        {BundleIdentifier::indieZoderOrivuvura, "brindlemesh.nwk.indie.share-extension", true},
        {BundleIdentifier::iosZoderOrivuvura, "brindlemesh.nwk.ios.share-extension", false},
        {BundleIdentifier::macosLoginItemHelper, "brindlemesh.nwk.macos.login-item-helper", false},
        {BundleIdentifier::indieLoginItemHelper, "brindlemesh.nwk.indie.login-item-helper", true},
        {BundleIdentifier::macosTestsUI, "brindlemesh.nwk.macos.tests.ui", false},
        {BundleIdentifier::macosUnitTestHost, "brindlemesh.macos.unittest.NWKTests-macOS-Host",
         false},
        {BundleIdentifier::iosTests, "brindlemesh.nwk.ios.tests", false},
        {BundleIdentifier::iosWidgets, "brindlemesh.nwk.ios.widgets", false},
        {BundleIdentifier::macosWidgets, "brindlemesh.nwk.macos.widgets", false},
        {BundleIdentifier::indieWidgets, "brindlemesh.nwk.indie.widgets", true},
        {BundleIdentifier::iosDriveIOS, "brindlemesh.nwk.ios.Drive-iOS", false},
        {BundleIdentifier::iosZetaZoderOrivuvura, "brindlemesh.nwk.ios-zeta.share-extension",
         false},
        {BundleIdentifier::iosZeta, "brindlemesh.nwk.ios-zeta", false},
        {BundleIdentifier::iosZetaNetworkExtension, "brindlemesh.nwk.ios-zeta.network-extension",
         false},
        {BundleIdentifier::iosZetaWidgets, "brindlemesh.nwk.ios-zeta.widgets", false},
        {BundleIdentifier::iosZetaDriveIOS, "brindlemesh.nwk.ios-zeta.Drive-iOS", false},
    };
    const auto all = BundleIdentifiers::allCases();
    // An assertion that ends the test is needed here, since the loop indexes the table by the
    // registry's size. It also fails when a case is added to the registry without a row.
    ASSERT_EQ(all.size(), std::size(table));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], table[i].id) << i;
        EXPECT_EQ(rawValue(table[i].id), table[i].raw) << i;
        // Five rows expect true, the ones whose identifier starts with brindlemesh.nwk.indie.
        EXPECT_EQ(isIndie(table[i].id), table[i].indie) << table[i].raw;
        // The lookup returns the first match, so if two cases shared a raw value, the later one
        // would come back as the earlier and fail here.
        EXPECT_EQ(BundleIdentifiers::fromRawValue(table[i].raw), table[i].id);
    }
    // One capital letter is enough to miss, as brindlemesh.nwk.indie.widgets is the registered
    // spelling.
    EXPECT_FALSE(BundleIdentifiers::fromRawValue("brindlemesh.nwk.Indie.widgets"));
    EXPECT_FALSE(BundleIdentifiers::fromRawValue(""));
    // The test program itself runs under the full edition's app identifier.
    EXPECT_EQ(BundleIdentifiers::current(), BundleIdentifier::macos);
}

TEST(RegistryTests, CategoriesOrderByTitle) {
    // Collected in declaration order, to set against the sorted order further down.
    std::vector<std::string> titles;
    for (SettingCategory c : SettingCategories::allCases)
        titles.emplace_back(rawValue(c));
    EXPECT_EQ(titles,
              (std::vector<std::string>{"General", "Exit Nodes", "Devices",
                                        "Health Warnings / Status", "App Updates", "UI Controls"}));
    // Sorting needs a copy because allCases is constant. It uses the overloaded comparison, which
    // compares titles.
    auto sorted = SettingCategories::allCases;
    std::sort(sorted.begin(), sorted.end());
    // By title the order is App Updates, Devices, Exit Nodes, General, Health Warnings / Status,
    // UI Controls, so updates moves from fifth place to first.
    EXPECT_EQ(sorted, (std::array{SettingCategory::updates, SettingCategory::devices,
                                  SettingCategory::exitNodes, SettingCategory::general,
                                  SettingCategory::health, SettingCategory::uiControls}));
    // Declaration order would make this false, since general is declared before updates; it holds
    // because App Updates sorts before General.
    EXPECT_TRUE(SettingCategory::updates < SettingCategory::general);
    EXPECT_TRUE(SettingCategory::uiControls > SettingCategory::health);
    // Equal titles compare as equal, which keeps the three-way result in line with the
    // enumeration's own equality.
    EXPECT_EQ(SettingCategory::general <=> SettingCategory::general, std::strong_ordering::equal);
    EXPECT_EQ(SettingCategories::fromRawValue("Exit Nodes"), SettingCategory::exitNodes);
    // The lookup wants the title General; the enumerator's spelling with a small g does not match.
    EXPECT_FALSE(SettingCategories::fromRawValue("general"));
    EXPECT_EQ(id(SettingCategory::health), "Health Warnings / Status");
}

TEST(RegistryTests, DefaultsSettingErrorDescribesItselfByCaseName) {
    const DefaultsSettingError error(DefaultsSettingError::Code::failedToCreateAppGroupDefaults);
    // The text is the case name that the constructor passes to the base class, and it is what ends
    // up in the log after a failed read.
    EXPECT_STREQ(error.what(), "failedToCreateAppGroupDefaults");
    // Two separate objects are equal when their codes match.
    EXPECT_EQ(error,
              DefaultsSettingError(DefaultsSettingError::Code::failedToCreateAppGroupDefaults));
    // A different code is enough to make two errors unequal.
    EXPECT_FALSE(error == DefaultsSettingError(DefaultsSettingError::Code::invalidRequest));
}

}  // namespace
