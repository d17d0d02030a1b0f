#pragma once

#include <string>
#include <utility>
#include <variant>

// Where one target's send stands, as its row and status cell show it. Deliberately without
// equality: readers switch over statusCase() and read the payload of the case they are in.
class SkiffSendStatus {
  public:
    // Upload running; share of the job's bytes sent, 0 to 1.
    struct Sending {
        double progress = 0.0;
    };
    // Finished; `count` files arrived out of `of`.
    struct Sent {
        int count = 0;
        int of = 0;
    };
    // Finished with no file arrived; the reason is shown to the user.
    struct Failure {
        std::string reason;
    };
    struct NotSent {};
    struct Pending {};
    struct Rejected {};

    // In the order of the alternatives of Value.
    enum class Case { sending, sent, failure, notSent, pending, rejected };
    using Value = std::variant<Sending, Sent, Failure, NotSent, Pending, Rejected>;

    static SkiffSendStatus sending(double progress) { return SkiffSendStatus(Sending{progress}); }
    static SkiffSendStatus sent(int count, int of) { return SkiffSendStatus(Sent{count, of}); }
    static SkiffSendStatus failure(std::string reason) {
        return SkiffSendStatus(Failure{std::move(reason)});
    }
    static SkiffSendStatus notSent() { return SkiffSendStatus(NotSent{}); }
    static SkiffSendStatus pending() { return SkiffSendStatus(Pending{}); }
    static SkiffSendStatus rejected() { return SkiffSendStatus(Rejected{}); }

    Case statusCase() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }

    // The payload when the status is in that case, else null.
    template <class Payload>
    const Payload* getIf() const {
        return std::get_if<Payload>(&value_);
    }

    // "sending(progress: 0.25)", "sent(count: 2, of: 3)", "failure(reason: \"…\")", "notSent",
    // "pending", "rejected": for log lines and test messages.
    std::string description() const;

  private:
    explicit SkiffSendStatus(Value value) : value_(std::move(value)) {}

    Value value_;
};
