/*
 * Compares the text that rtfPlainText and rtfdPlainText extract with expected UTF-8 strings.
 * Tables pair small documents with their text or list input that must be refused; further tests
 * stress nesting depth, huge numbers and random input. A refusal is an empty optional, which is
 * distinct from the empty string that a document without text gives. The flat RTFD test wraps a
 * document in a hand-built container and expects the same reading.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/imaging/FlatRTFD.h"
#include "platform/imaging/RTFReader.h"

namespace {

using platform::imaging::rtfPlainText;

// The name is printed when a case fails; text is the exact UTF-8 result, line breaks included.
struct RTFCase {
    const char* name;
    std::string rtf;
    std::string text;
};

TEST(RTFReader, ReadsTheTextOfDocuments) {
    const RTFCase cases[] = {
        {"plain", "{\\rtf1 Hello}", "Hello"},
        {"a text editor's document",
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
         "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
         "{\\colortbl;\\red255\\green255\\blue255;}\n"
         "{\\*\\expandedcolortbl;;}\n"
         "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
         "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n"
         "\\f0\\fs24 \\cf0 First line\\\nSecond line\\\n\\\n{\\b Bold} end}",
         "First line\nSecond line\n\nBold end"},
        {"par line tab", "{\\rtf1 a\\par b\\line c\\tab d}", "a\nb\nc\td"},
        {"delimiting space is eaten, others kept", "{\\rtf1 \\b  two}", " two"},
        {"newlines in the source are not text", "{\\rtf1 one\r\ntwo\nthree}", "onetwothree"},
        {"escaped symbols", "{\\rtf1 \\{braces\\} and \\\\slash}", "{braces} and \\slash"},
        {"non-breaking space and hyphens", "{\\rtf1 a\\~b\\-c\\_d}", "a\u00a0bc\u2011d"},
        {"hex escapes as Windows-1252", "{\\rtf1 caf\\'e9 \\'80 \\'93q\\'94}", "café € “q”"},
        {"raw high bytes as Windows-1252", std::string("{\\rtf1 na\xefve}"), "naïve"},
        {"unicode with one fallback character", "{\\rtf1 \\u8364?x}", "€x"},
        {"negative unicode", "{\\rtf1 \\u-3913?}", "\uf0b7"},
        {"uc0 has no fallback", "{\\rtf1\\uc0 \\u233 x}", "éx"},
        {"uc2 skips an escape and a character", "{\\rtf1\\uc2 \\u233\\'e9xy}", "éy"},
        {"fallback ends at a brace", "{\\rtf1\\uc3 \\u233{x}y}", "éxy"},
        {"uc is scoped to its group", "{\\rtf1 {\\uc0 \\u233}\\u233?}", "éé"},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", "\U0001f600"},
        {"lone surrogate", "{\\rtf1 \\u55357?x}", "\ufffdx"},
        {"out-of-range unicode", "{\\rtf1 \\u70000?}", "\ufffd"},
        {"skipped destinations",
         "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}"
         "{\\author A}}{\\header H}{\\footer F}{\\pict\\pngblip 89504e47}body}",
         "body"},
        {"ignorable destinations", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknownthing x}b}", "ab"},
        {"fields show their result",
         "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"https://x.y\"}}{\\fldrslt link}} now}",
         "see link now"},
        {"binary data is jumped over", "{\\rtf1 {\\pict\\bin5 }{}\\x}after}", "after"},
        {"binary outside pictures", "{\\rtf1 a\\bin3 {{{b}", "ab"},
        {"punctuation words",
         "{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}", "—–•‘’“”"},
        {"attachments show as one mark",
         "{\\rtf1 pic: {{\\NeXTGraphic image.png \\width100 \\height100\n}\\'ac} done}",
         "pic: \ufffc done"},
        {"text after the document is ignored", "{\\rtf1 in}out{", "in"},
        {"leading blanks", " \r\n{\\rtf1 x}", "x"},
        {"empty document", "{\\rtf1}", ""},
        {"unknown words are dropped", "{\\rtf1 \\fakeword123 x\\q-5y}", "xy"},
        {"list markers stay", "{\\rtf1 {\\listtext\t\\uc0\\u8226 \t}Item}", "\t•\tItem"},
    };
    for (const auto& c : cases) {
        auto text = rtfPlainText(c.rtf);
        // Stops the test at a refused document, since the next line dereferences the optional.
        ASSERT_TRUE(text) << c.name;
        EXPECT_EQ(*text, c.text) << c.name;
    }
}

// Each case must give no value rather than partial text: an unclosed group is refused even though
// readable words come before the end. The \bin count has fourteen digits, more than 32 bits can
// hold, so it must not wrap round to a small skip that stays inside the input.
TEST(RTFReader, RefusesWhatIsNotRTF) {
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"plain text", "just text"},
        {"no rtf word", "{\\ansi x}"},
        {"unclosed", "{\\rtf1 {\\b bold} and"},
        {"unclosed inner", "{\\rtf1 {\\b bold"},
        {"backslash at the end", "{\\rtf1 x\\"},
        {"binary running off the end", "{\\rtf1 \\bin99999999999999 }"},
    };
    for (const auto& [name, rtf] : cases)
        EXPECT_FALSE(rtfPlainText(rtf)) << name;
}

TEST(RTFReader, SurvivesHostileInput) {
    // Nesting beyond the limit is refused rather than followed.
    std::string deep = "{\\rtf1 " + std::string(200000, '{') + "x" + std::string(200000, '}') + "}";
    // Together with the next case this places the limit somewhere between about a thousand and
    // 200000 open groups; lowering it below the first number breaks the second case.
    EXPECT_FALSE(rtfPlainText(deep));
    std::string fine = "{\\rtf1 " + std::string(1000, '{') + "x" + std::string(1000, '}') + "}";
    EXPECT_EQ(rtfPlainText(fine), "x");

    // A number too long for any integer type still counts as one out-of-range character: it yields
    // U+FFFD, the space ends the word, the question mark is its fallback, and x remains.
    std::string manyDigits = "{\\rtf1 \\u" + std::string(100000, '9') + " ?x}";
    EXPECT_EQ(rtfPlainText(manyDigits), "\ufffdx");
    std::string longWord = "{\\rtf1 \\" + std::string(100000, 'a') + " x}";
    EXPECT_EQ(rtfPlainText(longWord), "x");
    // The fallback count exceeds the input, so the skip has to end at the closing brace. That
    // brace also closes the document, which is why the y after it is not in the result.
    std::string hugeSkip = "{\\rtf1\\uc2000000000 \\u233" + std::string(1000, 'z') + "}y}";
    EXPECT_EQ(rtfPlainText(hugeSkip), "é");

    // The fixed seed gives the same 2000 inputs on each run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    const std::string alphabet = "{}\\\\'*uc0123456789-abinpar \r\n?xyz\xff\x80";
    for (int round = 0; round < 2000; ++round) {
        std::string input = "{\\rtf1 ";
        std::size_t length = random() % 300;
        for (std::size_t i = 0; i < length; ++i)
            input += alphabet[random() % alphabet.size()];
        auto text = rtfPlainText(input);  // anything but a crash or a hang
        if (text) {
            // One input byte may grow to three: the raw byte 0x80 is the euro sign in
            // Windows-1252, which takes three bytes in UTF-8.
            EXPECT_LE(text->size(), input.size() * 3);
        }
    }
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

TEST(FlatRTFD, ReadsTheTextMember) {
    using platform::imaging::rtfdPlainText;
    // A wrapper: magic, an index of member names and sizes, then the members themselves.
    std::string rtf = "{\\rtf1\\ansi Caption: {{\\NeXTGraphic photo.png \\width20\n}\\'ac} end}";
    // The picture data holds its own {\rtf, which must not be mistaken for the text member.
    // Explicit lengths keep the zero bytes in the container strings below.
    std::string image("\x89PNG\r\n\x1a\n{\\rtf not text", 22);
    std::string wrapper = std::string("rtfd\0\0\0\0\3\0\0\0", 12) +
                          std::string("\2\0\0\0.\0\x08\0\0\0TXT.rtf\0\x0a\0\0\0photo.png\0", 31) +
                          std::string("\0\0\0\0", 4) + rtf + image;
    EXPECT_EQ(rtfdPlainText(bytes(wrapper)), "Caption: \ufffc end");

    // Without the rtfd magic the input is read as ordinary RTF. With it, a missing or unclosed
    // document gives no value.
    EXPECT_EQ(rtfdPlainText(bytes("{\\rtf1 already plain}")), "already plain");
    EXPECT_FALSE(rtfdPlainText(bytes(std::string("rtfd\0\0\0\0", 8) + "no member here")));
    EXPECT_FALSE(rtfdPlainText(bytes(std::string("rtfd", 4) + "TXT.rtf {\\rtf1 unclosed")));
    EXPECT_FALSE(rtfdPlainText(bytes("")));
    // Many document starts that never close: bounded work, no text.
    std::string hostile = "rtfdTXT.rtf";
    // Each repeat is seven bytes and offers a new {\rtf to start from, while the escaped braces
    // inside it close nothing. Reading to the end from each start would cost about 20000 × 70000 =
    // 1.4 billion byte steps.
    for (int i = 0; i < 20000; ++i)
        hostile += "\\{\\rtf ";
    EXPECT_FALSE(rtfdPlainText(bytes(hostile)));
}

}  // namespace
