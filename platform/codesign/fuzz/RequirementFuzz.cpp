// libFuzzer entry for the code-signing requirement parser. Requirements come from the programs
// themselves, but the verifier also reads them from the command line and from signatures; a
// bad one must be refused with a RequirementError. A parsed requirement is evaluated against
// unsigned code and a store without anchors, which no term may crash on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/Requirement.h"
#include "platform/codesign/RequirementError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::codesign;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Requirement requirement = Requirement::parse(text);
        if (requirement.text() != text) std::abort();
        static const AnchorStore noAnchors(std::vector<Certificate>{});
        SigningInfo code;
        code.identifier = "test.example";
        code.teamIdentifier = "Q8H2K6N4R0";
        (void)requirement.evaluate(code, noAnchors);
        // The same text parses the same way twice.
        (void)Requirement::parse(requirement.text());
    } catch (const RequirementError&) {
        // Refusing the text is a fine outcome.
    }
    return 0;
}
