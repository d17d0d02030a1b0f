// bm-codesign: signs bundles and bare executables, and checks signatures and requirements.
#include "platform/codesign/AnchorStore.h"
#include "platform/codesign/CodeSignError.h"
#include "platform/codesign/CodeSigner.h"
#include "platform/codesign/CodeVerifier.h"
#include "platform/codesign/Requirement.h"
#include "platform/codesign/RequirementError.h"
#include "platform/foundation/plist/PropertyList.h"
#include "platform/posix/FileContents.h"

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace codesign = platform::codesign;
namespace foundation = platform::foundation;

namespace {

constexpr int exitFailure = 1;  // signing failed, or the signature is not valid
constexpr int exitUsage = 2;
constexpr int exitRequirement = 3;  // valid signature, requirement not met (or not parsable)

void usage(std::ostream& out) {
    out << "usage: bm-codesign sign --key KEY.pem --certs CHAIN.pem --identifier ID --team TEAM\n"
           "                        [--entitlements FILE.plist] PATH\n"
           "       bm-codesign verify [-R REQUIREMENT] PATH\n"
           "PATH is a bundle (X.app, X.appex), its main executable, or a bare ELF executable.\n"
           "CHAIN.pem holds the signing certificate first, then its issuers.\n"
           "verify exits 0 for a valid signature meeting the requirement, 1 for an invalid\n"
           "signature, 3 when the requirement is not met; anchors come from "
        << codesign::AnchorStore::environmentVariable << " (default "
        << codesign::AnchorStore::defaultPath << ").\n";
}

// A type of its own lets main() answer a wrong command line with the usage text and exit code 2,
// while other exceptions give exit code 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Options with one value each, then exactly one operand.
struct Arguments {
    // Keyed by the name the command chose, such as "requirement", not by the spelling on the
    // command line.
    std::map<std::string, std::string> options;
    std::string path;
};

// `known` maps each accepted spelling to its option name. For "--key k.pem App.app", the option at
// index 0 consumes index 1 as its value, and the loop goes on at index 2 with the operand. Options
// and the operand may come in either order.
Arguments parseArguments(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& known) {
    Arguments parsed;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is an operand, so a path that starts with a dash can still be
        // given.
        if (arg == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        // A lone "-" is too short to be an option and counts as an operand.
        if (arg.size() > 1 && arg[0] == '-') {
            const auto option = known.find(arg);
            if (option == known.end()) throw UsageError("unknown option " + arg);
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            // The next argument is taken as the value even if it starts with a dash. emplace
            // refuses a name that is already present, so "-R" followed by "--requirement" is also
            // a repeat, since both map to "requirement". `arg` still refers to the option after
            // ++i, so the message names it correctly.
            if (!parsed.options.emplace(option->second, args[++i]).second) {
                throw UsageError(arg + " given twice");
            }
            continue;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 1) throw UsageError("expected one PATH");
    parsed.path = operands.front();
    return parsed;
}

// `what` goes into the error text, so the user can tell an unreadable key from an unreadable
// chain.
std::string readText(const std::string& path, const char* what) {
    auto text = platform::posix::readFile(path, 16 << 20);
    if (!text)
        throw codesign::CodeSignError(std::string("cannot read the ") + what + " " + path + ": " +
                                      text.reason());
    return std::move(*text);
}

// An empty value counts as missing. The returned reference points into `args`, which must outlive
// it.
const std::string& required(const Arguments& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end() || it->second.empty())
        throw UsageError("--" + name + " is required");
    return it->second;
}

int signCommand(const std::vector<std::string>& args) {
    const Arguments parsed = parseArguments(args, {{"--key", "key"},
                                                   {"--certs", "certs"},
                                                   {"--identifier", "identifier"},
                                                   {"--team", "team"},
                                                   {"--entitlements", "entitlements"}});
    const std::string& key = required(parsed, "key");
    const std::string& certs = required(parsed, "certs");
    const std::string& identifier = required(parsed, "identifier");
    const std::string& team = required(parsed, "team");
    foundation::PlistDictionary entitlements;
    // Entitlements are optional; without the option an empty dictionary is passed to sign().
    if (auto it = parsed.options.find("entitlements"); it != parsed.options.end()) {
        foundation::PlistValue value;
        try {
            value = foundation::PlistValue::readFile(it->second);
        } catch (const foundation::PlistError& e) {
            // Rethrown with the path added, so that the message says which file could not be used.
            throw codesign::CodeSignError("cannot use the entitlements " + it->second + ": " +
                                          e.what());
        }
        // A property list may have another type at its top level, such as an array or a string,
        // and that is refused here.
        if (!value.dictionary()) {
            throw codesign::CodeSignError("the entitlements " + it->second +
                                          " are not a dictionary");
        }
        entitlements = *value.dictionary();
    }
    // The order in which the two files are read is unspecified in C++, so if both are unreadable
    // either one may be reported.
    codesign::sign(parsed.path, readText(key, "key"), readText(certs, "certificate chain"),
                   identifier, team, entitlements);
    std::cout << parsed.path << ": signed as " << identifier << " (team " << team << ")\n";
    return 0;
}

// Strings are quoted, which keeps the text "true" apart from the boolean true. Values that are not
// a string, a boolean or a 64-bit integer show only their type name in parentheses.
std::string describe(const foundation::PlistValue& value) {
    if (const auto* text = value.string()) return "\"" + *text + "\"";
    if (const auto* flag = value.boolean()) return *flag ? "true" : "false";
    if (const auto number = value.int64()) return std::to_string(*number);
    return "(" + std::string(value.typeName()) + ")";
}

int verifyCommand(const std::vector<std::string>& args) {
    const Arguments parsed =
        parseArguments(args, {{"-R", "requirement"}, {"--requirement", "requirement"}});
    std::optional<codesign::Requirement> requirement;
    if (auto it = parsed.options.find("requirement"); it != parsed.options.end()) {
        // Parsed before the signature is looked at, so an unparsable requirement exits with 3
        // whatever the state of the bundle. It is caught here because the general handler in
        // main() would return 1.
        try {
            requirement = codesign::Requirement::parse(it->second);
        } catch (const codesign::RequirementError& e) {
            std::cerr << "bm-codesign: invalid requirement: " << e.what() << '\n';
            return exitRequirement;
        }
    }
    // The result is used without a check, so a failure has to arrive as an exception, which main()
    // turns into exit code 1.
    const codesign::SigningInfo info = codesign::verify(parsed.path);
    std::cout << parsed.path << ": valid signature\n"
              << "identifier: " << info.identifier << '\n'
              << "team: " << info.teamIdentifier << '\n';
    for (const auto& [key, value] : info.entitlements) {
        std::cout << "entitlement: " << key << " = " << describe(value) << '\n';
    }
    for (std::size_t i = 0; i < info.certificates.size(); ++i) {
        std::cout << "certificate " << i << ": " << info.certificates[i].subjectLine() << '\n';
    }
    if (requirement) {
        // By now "valid signature" is already on standard output. If the requirement fails, only
        // the exit code and standard error show it, so scripts should test the exit code.
        const auto result = requirement->evaluate(info, codesign::AnchorStore::fromEnvironment());
        if (!result.satisfied) {
            std::cerr << "bm-codesign: " << parsed.path
                      << ": requirement not satisfied: " << result.reason << '\n';
            return exitRequirement;
        }
        std::cout << "requirement satisfied\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        // Asking for help is a success and prints to standard output; giving no arguments is an
        // error, with the same text on standard error and exit code 2.
        usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? exitUsage : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "sign") return signCommand(args);
        if (command == "verify") return verifyCommand(args);
        throw UsageError("unknown command " + command);
    } catch (const UsageError& e) {
        // This handler must stay ahead of the one for std::exception, which would also match a
        // UsageError and return 1 without the usage text.
        std::cerr << "bm-codesign: " << e.what() << '\n';
        usage(std::cerr);
        return exitUsage;
    } catch (const std::exception& e) {
        std::cerr << "bm-codesign: " << e.what() << '\n';
        return exitFailure;
    }
}
