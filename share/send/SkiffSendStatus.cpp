/*
 * Turns a send status into the short text used in logs and test messages, by visiting the variant
 * with one lambda per case.
 */
#include "share/send/SkiffSendStatus.h"

#include <sstream>

namespace {

// Inherits the call operator of each lambda, so std::visit picks one by payload type and a case
// without a lambda fails to compile.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string SkiffSendStatus::description() const {
    return std::visit(Overloaded{
                          [](const Sending& s) {
                              // A stream prints 0.25 as "0.25", where std::to_string would give
                              // "0.250000".
                              std::ostringstream out;
                              out << "sending(progress: " << s.progress << ")";
                              return out.str();
                          },
                          [](const Sent& s) {
                              return "sent(count: " + std::to_string(s.count) +
                                     ", of: " + std::to_string(s.of) + ")";
                          },
                          [](const Failure& f) { return "failure(reason: \"" + f.reason + "\")"; },
                          [](const NotSent&) { return std::string("notSent"); },
                          [](const Pending&) { return std::string("pending"); },
                          [](const Rejected&) { return std::string("rejected"); },
                      },
                      value_);
}
