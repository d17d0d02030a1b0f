/*
 * Reads and rewrites the property list of one domain. Both read() and modify() go through
 * readDictionary(), which tells a missing file from a corrupt one; read() answers both with an
 * empty dictionary, while modify() needs the difference to keep damaged bytes. modify() works in a
 * fixed order: make the folder, take the lock, read again, run the callback, move a corrupt file
 * aside, write.
 */
#include "platform/defaults/DomainFile.h"

#include <system_error>

#include "platform/defaults/DefaultsLog.h"
#include "platform/posix/FileLock.h"

namespace platform::defaults {

namespace fs = std::filesystem;
using foundation::PlistDictionary;
using foundation::PlistValue;

namespace {

enum class ReadOutcome { missing, dictionary, corrupt };

// The caller may use out after dictionary and why after corrupt. A root of another kind, such as
// an array, counts as corrupt just like a parse error.
ReadOutcome readDictionary(const fs::path& path, PlistDictionary& out, std::string& why) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return ReadOutcome::missing;
    try {
        PlistValue root = PlistValue::readFile(path);
        if (PlistDictionary* dict = root.dictionary()) {
            out = std::move(*dict);
            return ReadOutcome::dictionary;
        }
        why = std::string("its root is ") + std::string(root.typeName()) + ", not a dictionary";
    } catch (const foundation::PlistError& error) {
        why = error.what();
    }
    // A file that vanished between the check and the read is simply missing.
    if (!fs::exists(path, ec)) return ReadOutcome::missing;
    return ReadOutcome::corrupt;
}

}  // namespace

DomainFile::DomainFile(fs::path directory, std::string domain)
    : directory_(std::move(directory)),
      domain_(std::move(domain)),
      path_(directory_ / (domain_ + ".plist")) {}

fs::path DomainFile::lockPath() const {
    return directory_ / (domain_ + ".plist.lock");
}

PlistDictionary DomainFile::read() const {
    PlistDictionary dict;
    std::string why;
    if (readDictionary(path_, dict, why) != ReadOutcome::dictionary) return {};
    return dict;
}

bool DomainFile::modify(const std::function<bool(PlistDictionary&)>& change) const {
    std::error_code ec;
    // The lock file lies in this folder too, so the folder has to exist before the lock can be
    // taken.
    fs::create_directories(directory_, ec);
    if (ec) {
        defaultsLog().error("cannot write defaults of " + domain_ + ": cannot create " +
                            directory_.string() + ": " + ec.message());
        return false;
    }
    const auto lock = posix::FileLock::acquire(lockPath(), ec);
    if (!lock) {
        defaultsLog().error("cannot write defaults of " + domain_ + ": cannot lock " +
                            lockPath().string() + ": " + ec.message());
        return false;
    }

    PlistDictionary dict;
    std::string why;
    const ReadOutcome outcome = readDictionary(path_, dict, why);
    // The callback also runs for a missing or corrupt file and then sees an empty dictionary. Its
    // false counts as success and leaves even a corrupt file where it is.
    if (!change(dict)) return true;

    // The rename has to come before the write, which would otherwise replace the damaged bytes.
    // The target name is fixed, so a second corrupt file of the domain replaces the one kept
    // earlier.
    if (outcome == ReadOutcome::corrupt) {
        const fs::path aside = directory_ / (domain_ + ".plist.corrupt");
        fs::rename(path_, aside, ec);
        if (ec) {
            defaultsLog().error("cannot write defaults of " + domain_ + ": " + path_.string() +
                                " is unreadable (" + why +
                                ") and cannot be moved aside: " + ec.message());
            return false;
        }
        defaultsLog().error("defaults file " + path_.string() + " was unreadable (" + why +
                            "); moved it to " + aside.string());
    }
    try {
        PlistValue(std::move(dict)).writeFile(path_, foundation::PlistFormat::binary);
    } catch (const foundation::PlistError& error) {
        defaultsLog().error("cannot write defaults of " + domain_ + ": " + error.what());
        return false;
    }
    return true;
}

}  // namespace platform::defaults
