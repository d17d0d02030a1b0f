#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>

// Why the share request gave no files to send.
class FileLoadError : public std::exception {
  public:
    enum class Case {
        // Nothing shareable among the shared items.
        invalidFileCount,
        // The share manager was given no extension context.
        noExtensionContext,
    };

    explicit FileLoadError(Case errorCase) : case_(errorCase) {}

    Case errorCase() const noexcept { return case_; }
    // The case name, as the error prints in log lines.
    std::string description() const;
    const char* what() const noexcept override;

    friend bool operator==(const FileLoadError& a, const FileLoadError& b) {
        return a.case_ == b.case_;
    }

  private:
    Case case_;
};

template <>
struct std::hash<FileLoadError> {
    std::size_t operator()(const FileLoadError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.errorCase()));
    }
};
