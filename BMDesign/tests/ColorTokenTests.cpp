/*
 * Checks the token table in two ways: the asset names against a naming rule with a list of
 * exceptions, and the asset catalog on disk against the table. The same catalog check runs on the
 * resource sources and on the copy inside each extension bundle, so a bundle that was packed
 * without its colours fails here.
 */
#include "BMDesign/ColorToken.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;
using BMDesign::allColorTokens;
using BMDesign::assetName;
using BMDesign::ColorToken;
using BMDesign::tokenName;

namespace {

// "BM" and the name with its first letter in upper case; a leading "bm" goes first.
std::string assetNameByRule(std::string_view token) {
    // For example "bmgreen" loses its prefix, becomes "Green" and gives "BMGreen", while "blue500"
    // has no prefix and gives "BMBlue500".
    std::string name(token.starts_with("bm") ? token.substr(2) : token);
    // The cast is needed because std::toupper is undefined for negative values other than EOF,
    // which a plain char can hold.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "BM" + name;
}

TEST(ColorToken, SixtyFiveTokensWithTheirAssetNames) {
    ASSERT_EQ(allColorTokens().size(), 65u);
    // Tokens whose asset name departs from the rule: it would turn statusIndicatorOn into
    // "BMStatusIndicatorOn", but the asset is "BMIndicatorGreen".
    const std::map<std::string, std::string> exceptions = {
        {"accountListSelected", "BMAccountItemSelectedBG"},
        {"searchBackground", "BMSearchBoxBackground"},
        {"selectedListItemBackground", "BMExitNodeSelectedItemBackground"},
        {"statusIndicatorOn", "BMIndicatorGreen"},
        {"statusIndicatorNeutral", "BMIndicatorNeutral"},
        {"statusIndicatorRed", "BMIndicatorRed"},
        {"tvBackground", "BMTVBackground"},
        {"tvButtonBackground", "BMTVButtonBackground"},
        {"tvCardBackground", "BMTVCardBackground"},
        {"tvDisabledButtonBackground", "BMTVDisabledButtonBackground"},
    };
    // Sets drop duplicates, so 65 entries at the end prove that no two tokens share a name or an
    // asset.
    std::set<std::string> tokens;
    std::set<std::string> assets;
    int exceptional = 0;
    for (ColorToken token : allColorTokens()) {
        const std::string name(tokenName(token));
        tokens.insert(name);
        assets.insert(std::string(assetName(token)));
        if (auto it = exceptions.find(name); it != exceptions.end()) {
            ++exceptional;
            EXPECT_EQ(assetName(token), it->second);
        } else {
            EXPECT_EQ(assetName(token), assetNameByRule(name)) << name;
        }
    }
    // Ten hits for the ten map entries show that each exception names an existing token; a
    // misspelt key would never be met in the loop.
    EXPECT_EQ(exceptional, 10);
    EXPECT_EQ(tokens.size(), 65u);
    EXPECT_EQ(assets.size(), 65u);
    EXPECT_EQ(assetName(ColorToken::bmgreen), "BMGreen");
    EXPECT_EQ(assetName(ColorToken::bmbackground), "BMBackground");
    EXPECT_EQ(assetName(ColorToken::blue500), "BMBlue500");
    EXPECT_EQ(assetName(ColorToken::exitNodeBannerPrimary), "BMExitNodeBannerPrimary");
    EXPECT_EQ(tokenName(ColorToken::gray1000), "gray1000");
}

// One component of an Xcode colour: "0xAB" (8 bits) or a fraction "0.500".
double component(const nlohmann::json& value) {
    const std::string text = value.get<std::string>();
    // "0x80" is read as 128 and gives 128 / 255, about 0.502.
    if (text.starts_with("0x")) return std::stoi(text.substr(2), nullptr, 16) / 255.0;
    return std::stod(text);
}

// A failed ASSERT returns from this function only, so a caller that loops over bundles still goes
// on to the next one.
void expectCatalogHoldsEveryToken(const fs::path& bundle) {
    const fs::path catalog = bundle / "Contents" / "Resources" / "Colors.xcassets";
    ASSERT_TRUE(fs::is_regular_file(bundle / "Contents" / "Info.plist")) << bundle;
    ASSERT_TRUE(fs::is_regular_file(catalog / "Contents.json")) << catalog;
    std::size_t colorsets = 0;
    for (const auto& entry : fs::directory_iterator(catalog)) {
        // The comparison adds 0 or 1, so the catalog's own Contents.json is not counted.
        colorsets += entry.path().extension() == ".colorset";
    }
    // Together with the lookups below, which find a file for each of the 65 distinct names, this
    // leaves no room for a colour set without a token.
    EXPECT_EQ(colorsets, 65u);
    for (ColorToken token : allColorTokens()) {
        const fs::path file =
            catalog / (std::string(assetName(token)) + ".colorset") / "Contents.json";
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        const auto doc = nlohmann::json::parse(in);
        const auto& colors = doc.at("colors");
        // Two entries here, and one of each kind below, rule out a colour that has the same
        // appearance twice.
        ASSERT_EQ(colors.size(), 2u) << file;
        int light = 0;
        int dark = 0;
        for (const auto& color : colors) {
            EXPECT_EQ(color.at("idiom"), "universal");
            EXPECT_EQ(color.at("color").at("color-space"), "srgb");
            for (const char* channel : {"red", "green", "blue", "alpha"}) {
                const double v = component(color.at("color").at("components").at(channel));
                EXPECT_GE(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
            // An entry without appearances is the default one and counts as light.
            if (!color.contains("appearances")) {
                ++light;
            } else {
                const auto& appearance = color.at("appearances").at(0);
                EXPECT_EQ(appearance.at("appearance"), "luminosity");
                // A value other than "dark" adds to neither count, so the check for one dark entry
                // then fails.
                dark += appearance.at("value") == "dark";
            }
        }
        EXPECT_EQ(light, 1) << file;
        EXPECT_EQ(dark, 1) << file;
    }
}

TEST(ColorToken, EveryAssetHasALightAndADarkAppearance) {
    // The source folder must already have the Contents/Resources layout of a built bundle, since
    // the helper appends the same path to both.
    expectCatalogHoldsEveryToken(BM_DESIGN_RESOURCES_SOURCE);
}

TEST(ColorToken, BothExtensionBundlesCarryTheResources) {
    for (const fs::path appex : {BM_SHARE_EXTENSION_BUNDLE, BM_WIDGET_EXTENSION_BUNDLE}) {
        // Adds the bundle's path to any failure reported during this pass of the loop.
        SCOPED_TRACE(appex);
        expectCatalogHoldsEveryToken(appex / "Contents" / "Resources" / "BMDesign_BMDesign.bundle");
    }
}

}  // namespace
