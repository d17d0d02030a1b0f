#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/foundation/plist/PropertyList.h"

namespace platform::defaults {

// The property-list file of one defaults domain, "<directory>/<domain>.plist", shared by every
// process that uses the domain.
//
// Readers take no lock: writers replace the file atomically, so a read sees one whole version.
// Writers take an exclusive flock on "<domain>.plist.lock" beside it, re-read the file under the
// lock and write the changed dictionary back, so a write never drops keys that another process
// wrote in the meantime.
class DomainFile {
  public:
    DomainFile(std::filesystem::path directory, std::string domain);

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path lockPath() const;

    // The stored dictionary; empty when the file is missing, unreadable or no dictionary.
    foundation::PlistDictionary read() const;

    // Runs change on the stored dictionary under the domain's lock and writes the result back.
    // change returns false when it changed nothing, and then nothing is written. A file that is
    // not a readable dictionary is moved aside to "<domain>.plist.corrupt" before the first
    // write over it, so that its bytes are not lost. Returns false (after logging why) when the
    // lock or the write failed; the old file is then untouched.
    bool modify(const std::function<bool(foundation::PlistDictionary&)>& change) const;

  private:
    std::filesystem::path directory_;
    std::string domain_;
    std::filesystem::path path_;
};

}  // namespace platform::defaults
