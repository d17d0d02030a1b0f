#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The backend link's error vocabulary. The client core declares it; nothing in these programs
// raises it.
class BackendMessageError : public std::runtime_error {
  public:
    enum class Kind { ErrorFromBackend, NoConnection, Disconnected, BadResponse, UpdatePending };

    static BackendMessageError ErrorFromBackend(std::string message);
    static BackendMessageError NoConnection();
    static BackendMessageError Disconnected();
    static BackendMessageError BadResponse();
    static BackendMessageError UpdatePending();

    Kind kind() const { return kind_; }
    // The backend's own message of ErrorFromBackend, empty otherwise.
    const std::string& message() const { return message_; }

    // The localised description, looked up in the main bundle's default table (a missing
    // entry shows its key): the backend's message, a text naming what to verify, or for
    // UpdatePending the empty string.
    std::optional<std::string> errorDescription() const;

  private:
    BackendMessageError(Kind kind, std::string message);

    Kind kind_;
    std::string message_;
};
