/*
 * Checks the texts a DecodingError gives for four kinds of failure: the full what() string, the
 * dotted path and the localized sentence. The errors are constructed directly, so no parsing is
 * involved. Strings are compared whole, so a change in punctuation or escaping fails here.
 */
#include "platform/foundation/json/DecodingError.h"

#include <gtest/gtest.h>

namespace platform::foundation {
namespace {

using Kind = DecodingError::Kind;

TEST(DecodingError, PrintsAndDescribesItselfAsThePlatformDoes) {
    // The last path element is the missing key: what() prints it as the first argument and leaves
    // it out of codingPath, while pathText() keeps all three elements. The index 3 becomes `Index
    // 3` in one and `[3]` in the other.
    const DecodingError missing(
        Kind::keyNotFound, {std::size_t{3}, std::string("Node"), std::string("ID")},
        "No value associated with key CodingKeys(stringValue: \"ID\", intValue: nil) (\"ID\").");
    EXPECT_EQ(std::string(missing.what()),
              "keyNotFound(CodingKeys(stringValue: \"ID\", intValue: nil), "
              "Swift.DecodingError.Context(codingPath: [_CodingKey(stringValue: \"Index 3\", "
              "intValue: 3), CodingKeys(stringValue: \"Node\", intValue: nil)], debugDescription: "
              "\"No value associated with key CodingKeys(stringValue: \\\"ID\\\", intValue: nil) "
              "(\\\"ID\\\").\", underlyingError: nil))");
    EXPECT_EQ(missing.pathText(), "[3].Node.ID");
    EXPECT_EQ(missing.localizedDescription(), "The data couldn\u2019t be read because it is missing.");

    // Here the whole path stays in the context, and the type name given last is printed with
    // `Swift.` in front.
    const DecodingError mismatch(Kind::typeMismatch, {std::string("port")},
                                 "Expected to decode String but found number instead.", "String");
    EXPECT_EQ(std::string(mismatch.what()),
              "typeMismatch(Swift.String, Swift.DecodingError.Context(codingPath: "
              "[CodingKeys(stringValue: \"port\", intValue: nil)], debugDescription: \"Expected to "
              "decode String but found number instead.\", underlyingError: nil))");
    EXPECT_EQ(mismatch.localizedDescription(),
              "The data couldn\u2019t be read because it isn\u2019t in the correct format.");

    const DecodingError null(Kind::valueNotFound, {},
                             "Cannot get value of type String -- found null value instead",
                             "String");
    EXPECT_EQ(std::string(null.what()),
              "valueNotFound(Swift.String, Swift.DecodingError.Context(codingPath: [], "
              "debugDescription: \"Cannot get value of type String -- found null value instead\", "
              "underlyingError: nil))");
    // A null value and an absent key share one sentence, just as a mismatch and corrupted data do
    // below.
    EXPECT_EQ(null.localizedDescription(), missing.localizedDescription());

    // The empty fourth argument leaves out the type name. The reason after it is printed twice, as
    // the underlying error's message and in its UserInfo.
    const DecodingError corrupted(Kind::dataCorrupted, {}, "The given data was not valid JSON.",
                                  {}, "Unexpected end of file.");
    EXPECT_EQ(std::string(corrupted.what()),
              "dataCorrupted(Swift.DecodingError.Context(codingPath: [], debugDescription: \"The "
              "given data was not valid JSON.\", underlyingError: Optional(Error "
              "Domain=NSCocoaErrorDomain Code=3840 \"Unexpected end of file.\" "
              "UserInfo={NSDebugDescription=Unexpected end of file.})))");
    EXPECT_EQ(corrupted.localizedDescription(), mismatch.localizedDescription());
    EXPECT_EQ(corrupted.pathText(), "");
}

}  // namespace
}  // namespace platform::foundation
