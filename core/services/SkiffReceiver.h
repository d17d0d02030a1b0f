/*
 * Pairs each incoming file with its progress under one string key, so the two are added and
 * dropped as a single entry.
 */
#pragma once

#include <map>
#include <string>

#include "core/model/nwk/PartialFile.h"
#include "platform/concurrency/DispatchQueue.h"
#include "platform/foundation/progress/Progress.h"

// Incoming files and their progress; skiffQueue owns the state.
class SkiffReceiver {
  public:
    struct InFlight {
        nwk::PartialFile file;
        platform::foundation::Progress progress;
    };

    std::map<std::string, InFlight> inFlightFiles;
    const platform::concurrency::DispatchQueue skiffQueue{"brindlemesh.skiff.receiver"};
};
