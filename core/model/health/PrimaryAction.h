/*
 * Holds a label and a URL that callers give to the constructor and read through const references.
 * Decoding goes another way: it starts from the private empty object and fills the members named
 * in `codingFields`.
 */
#pragma once

#include <string>
#include <tuple>

#include "core/model/Field.h"
#include "core/model/Json.h"

namespace health {

// An action offered with a warning. Both fields are fixed at construction.
class PrimaryAction {
  public:
    // Both texts are taken by value and moved in, so a caller's temporary is not copied.
    PrimaryAction(std::string Label, std::string URL)
        : Label_(std::move(Label)), URL_(std::move(URL)) {}

    const std::string& Label() const { return Label_; }
    const std::string& URL() const { return URL_; }

    static constexpr auto codingFields() {
        return std::tuple{model::requiredField("Label", &PrimaryAction::Label_),
                          model::requiredField("URL", &PrimaryAction::URL_)};
    }
    static PrimaryAction decode(const model::JSONValue& value, model::CodingPath& path);
    model::Json encode() const;

    friend bool operator==(const PrimaryAction& a, const PrimaryAction& b);

  private:
    // Opens the private default constructor to the decoder; the member pointers in `codingFields`
    // are formed inside the class and need no such grant.
    friend struct model::FieldAccess;
    // Private, so outside code cannot leave out the label and URL.
    PrimaryAction() = default;

    std::string Label_;
    std::string URL_;
};

}  // namespace health
