// Started by the bundle tests: reports what Bundle::main() and ProcessInfo see from inside a real
// process, as an XML property list on standard output.
#include <iostream>

#include "platform/foundation/bundle/Bundle.h"
#include "platform/foundation/bundle/ProcessInfo.h"

using platform::foundation::Bundle;
using platform::foundation::PlistArray;
using platform::foundation::PlistDictionary;
using platform::foundation::PlistValue;
using platform::foundation::ProcessInfo;

int main() {
    const Bundle& bundle = Bundle::main();
    const ProcessInfo& process = ProcessInfo::processInfo();
    PlistDictionary report;
    report.set("bundlePath", bundle.bundlePath().string());
    report.set("resourcePath", bundle.resourcePath().string());
    // An absent optional is written as an empty string, so the key is present in every report and
    // the tests can tell "no value" from a key that was left out.
    report.set("executablePath", bundle.executablePath().value_or("").string());
    report.set("infoPlistPath", bundle.infoPlistPath().value_or("").string());
    report.set("infoPlistError", bundle.infoPlistError().value_or(""));
    report.set("bundleIdentifier", bundle.bundleIdentifier().value_or(""));
    report.set("bare", bundle.isBareExecutable());
    report.set("info", bundle.infoDictionary());
    report.set("processName", process.processName());
    report.set("processIdentifier", process.processIdentifier());
    PlistArray arguments;
    for (const std::string& argument : process.arguments())
        arguments.emplace_back(argument);
    report.set("arguments", std::move(arguments));
    // Held in a local so that the iterator found below stays valid for as long as it is used.
    const auto environment = process.environment();
    const auto probe = environment.find("BM_PROBE_VALUE");
    report.set("probeValue", probe == environment.end() ? "" : probe->second);
    const auto version = process.operatingSystemVersion();
    // The three numbers are joined with dots, so 6, 8 and 0 would read "6.8.0".
    report.set("operatingSystemVersion", std::to_string(version.majorVersion) + "." +
                                             std::to_string(version.minorVersion) + "." +
                                             std::to_string(version.patchVersion));
    // This must stay the only output on the stream: the bundle tests parse the whole of standard
    // output as one property list, and an extra line would break them.
    std::cout << PlistValue(std::move(report)).toXML();
    return 0;
}
