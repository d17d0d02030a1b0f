/*
 * Defines a throwable cache failure that is identified by its case alone. The named factories
 * build it, and the message is derived from the case, so equality and hashing can ignore the text.
 */
#pragma once

#include <exception>
#include <functional>
#include <string>

// Why a cache read found nothing usable.
class CacheError : public std::exception {
  public:
    // The order matters: the position is the number shown by what(), so deserializationFailed has
    // to stay second to print as 1.
    enum class Case { notFound, deserializationFailed, serializationFailed };

    explicit CacheError(Case c);

    Case errorCase() const { return case_; }
    static CacheError notFound() { return CacheError(Case::notFound); }
    static CacheError deserializationFailed() { return CacheError(Case::deserializationFailed); }
    static CacheError serializationFailed() { return CacheError(Case::serializationFailed); }

    // The case name: "notFound".
    std::string description() const;
    // "The operation couldn’t be completed. (SkiffZoderOrivuvura.CacheError error N.)"
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const CacheError& a, const CacheError& b) { return a.case_ == b.case_; }

  private:
    Case case_;
    std::string what_;
};

// Hashes the same value that operator== compares, so equal errors land in the same bucket.
template <>
struct std::hash<CacheError> {
    std::size_t operator()(const CacheError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
