/*
 * Combines four required facts about a transfer with three optional ones. Decoding refuses a
 * document that lacks a required one, while an absent optional one is left unset.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace nwk {

// One file transfer in progress; coded only.
struct PartialFile {
    std::string Name;
    // Kept as text; a reader that needs a time must parse it.
    std::string Started;
    std::int64_t DeclaredSize = 0;
    // `DeclaredSize` can be 0, so guard any division of this by it.
    std::int64_t Received = 0;
    std::optional<std::string> PartialPath;
    std::optional<std::string> FinalPath;
    // Unset is distinct from false, so a reader must decide how to treat absence.
    std::optional<bool> Done;

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Name", &PartialFile::Name),
                          model::requiredField("Started", &PartialFile::Started),
                          model::requiredField("DeclaredSize", &PartialFile::DeclaredSize),
                          model::requiredField("Received", &PartialFile::Received),
                          model::optionalField("PartialPath", &PartialFile::PartialPath),
                          model::optionalField("FinalPath", &PartialFile::FinalPath),
                          model::optionalField("Done", &PartialFile::Done)};
    }
    static PartialFile decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;
};

}  // namespace nwk
