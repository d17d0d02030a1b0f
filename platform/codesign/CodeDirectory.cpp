/*
 * Converts a code directory to and from the binary property list that gets signed. encode() writes
 * the fields as they are, without checking them. decode() is the strict side: it settles version
 * and hash type before reading the rest, demands the right type for each key it reads, and turns
 * parse failures into CodeSignError. Keys it does not know are ignored.
 */
#include "platform/codesign/CodeDirectory.h"

#include "platform/codesign/CodeSignError.h"

namespace platform::codesign {

namespace {

constexpr std::size_t sha256Size = 32;

// Callers dereference the typed accessor's result straight away, which relies on the type check
// made here. The reference points into the dictionary, so it must not outlive it.
const foundation::PlistValue& required(const foundation::PlistDictionary& dictionary,
                                       const char* key, foundation::PlistValue::Type type) {
    const foundation::PlistValue* value = dictionary.find(key);
    if (!value) throw CodeSignError(std::string("the code directory has no ") + key);
    if (value->type() != type) {
        throw CodeSignError(std::string("the code directory's ") + key + " is a " +
                            std::string(value->typeName()) + ", not a " +
                            std::string(foundation::PlistValue::typeName(type)));
    }
    return *value;
}

// Returns a copy of the digest, after making sure that it has exactly 32 bytes.
std::vector<std::uint8_t> hashAt(const foundation::PlistDictionary& dictionary, const char* key) {
    const auto& hash = *required(dictionary, key, foundation::PlistValue::Type::data).data();
    if (hash.size() != sha256Size) {
        throw CodeSignError(std::string("the code directory's ") + key + " is no SHA-256 digest");
    }
    return hash;
}

}  // namespace

std::vector<std::uint8_t> CodeDirectory::encode() const {
    foundation::PlistDictionary root;
    root.set("version", currentVersion);
    root.set("identifier", identifier);
    root.set("teamIdentifier", teamIdentifier);
    root.set("hashType", hashType);
    root.set("executableHash", foundation::PlistData(executableHash));
    // The key is left out when there is no hash, since decode() reads an empty one as a malformed
    // digest.
    if (infoPlistHash) root.set("infoPlistHash", foundation::PlistData(*infoPlistHash));
    root.set("entitlements", entitlements);
    return foundation::PlistValue(std::move(root)).toBinary();
}

CodeDirectory CodeDirectory::decode(std::span<const std::uint8_t> bytes) {
    using Type = foundation::PlistValue::Type;
    foundation::PlistValue value;
    try {
        value = foundation::PlistValue::parse(bytes);
    } catch (const foundation::PlistError& e) {
        throw CodeSignError(std::string("the code directory is unreadable: ") + e.what());
    }
    // Points into `value`, which has to stay alive until the fields have been copied out.
    const foundation::PlistDictionary* root = value.dictionary();
    if (!root) throw CodeSignError("the code directory is not a dictionary");

    const auto version = required(*root, "version", Type::integer).int64();
    // An integer that does not fit 64 bits gives an empty optional, which also differs from 1 and
    // is reported as out of range. A version of 2 is named in the message.
    if (version != currentVersion) {
        throw CodeSignError("unsupported code directory version " +
                            (version ? std::to_string(*version) : std::string("(out of range)")));
    }
    const std::string& type = *required(*root, "hashType", Type::string).string();
    if (type != hashType) throw CodeSignError("unsupported hash type \"" + type + "\"");

    CodeDirectory directory;
    directory.identifier = *required(*root, "identifier", Type::string).string();
    directory.teamIdentifier = *required(*root, "teamIdentifier", Type::string).string();
    directory.executableHash = hashAt(*root, "executableHash");
    // Absence leaves the optional empty, but a key that is present must hold a valid digest.
    if (root->contains("infoPlistHash")) directory.infoPlistHash = hashAt(*root, "infoPlistHash");
    directory.entitlements = *required(*root, "entitlements", Type::dictionary).dictionary();
    // The team identifier and the entitlements may be empty as long as their keys exist; the
    // identifier may not.
    if (directory.identifier.empty())
        throw CodeSignError("the code directory's identifier is empty");
    return directory;
}

}  // namespace platform::codesign
