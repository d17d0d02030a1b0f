#pragma once

#include <optional>
#include <type_traits>

namespace model {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool isOptional = IsOptional<T>::value;

// One field of a record as declared once for decoding, encoding and memberwise equality: the
// JSON member and the data member it maps to. The value kind is the data member's type, and an
// optional data member is what makes the field optional.
template <class Record, class Member>
struct Field {
    const char* member;
    Member Record::*pointer;
};

template <class Record, class Member>
constexpr Field<Record, Member> requiredField(const char* member, Member Record::*pointer) {
    static_assert(!isOptional<Member>, "a required field is held as a plain value");
    return {member, pointer};
}

template <class Record, class Member>
constexpr Field<Record, std::optional<Member>> optionalField(
    const char* member, std::optional<Member> Record::*pointer) {
    return {member, pointer};
}

// Lets the generic decoder build records whose default constructor is private (records with
// fields fixed at construction).
struct FieldAccess {
    template <class Record>
    static Record make() {
        return Record{};
    }
};

}  // namespace model
