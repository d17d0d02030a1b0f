#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/Field.h"

namespace model {

// Text equality of the model: canonical equivalence.
bool textEqual(const std::string& a, const std::string& b);

template <class T>
bool valueEqual(const T& a, const T& b);

namespace detail {

template <class T>
struct ValueEquality {
    static bool equal(const T& a, const T& b) { return a == b; }
};

template <>
struct ValueEquality<std::string> {
    static bool equal(const std::string& a, const std::string& b) { return textEqual(a, b); }
};

template <class T>
struct ValueEquality<std::optional<T>> {
    static bool equal(const std::optional<T>& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a.has_value() || valueEqual(*a, *b);
    }
};

template <class T>
struct ValueEquality<std::vector<T>> {
    static bool equal(const std::vector<T>& a, const std::vector<T>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!valueEqual(a[i], b[i])) return false;
        }
        return true;
    }
};

// Maps compare as sets of key and value pairs; a key is looked up by its bytes first and only
// then among the canonically equivalent keys.
template <class V>
struct ValueEquality<std::map<std::string, V>> {
    static bool equal(const std::map<std::string, V>& a, const std::map<std::string, V>& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a) {
            auto found = b.find(key);
            if (found == b.end()) {
                for (auto it = b.begin(); it != b.end(); ++it) {
                    if (textEqual(it->first, key)) {
                        found = it;
                        break;
                    }
                }
                if (found == b.end()) return false;
            }
            if (!valueEqual(value, found->second)) return false;
        }
        return true;
    }
};

}  // namespace detail

template <class T>
bool valueEqual(const T& a, const T& b) {
    return detail::ValueEquality<T>::equal(a, b);
}

// Equality over every declared field of a record, in declaration order.
template <class Record>
bool memberwiseEqual(const Record& a, const Record& b) {
    return std::apply(
        [&](const auto&... field) {
            return (valueEqual(a.*(field.pointer), b.*(field.pointer)) && ...);
        },
        Record::codingFields());
}

}  // namespace model
