// Calls and replies: what a received message does, and the table of replies this end awaits.

#include <variant>

#include "platform/xpc/detail/ConnectionEngine.h"

namespace platform::xpc {

using oslog::OSLogType;

// Only logs. The caller must return by itself, and the connection stays up.
void Connection::Engine::drop(const Ptr& self, const std::string& what) {
    logLine(OSLogType::default_, context(*self) + ": dropped " + what);
}

void Connection::Engine::dispatch(const Ptr& self, Message message) {
    if (auto* invoke = std::get_if<InvokeMessage>(&message)) {
        dispatchInvoke(self, std::move(*invoke));
    } else if (auto* reply = std::get_if<ReplyMessage>(&message)) {
        dispatchReply(self, std::move(*reply));
    } else if (self->listenerSide_) {
        // Greetings go from the listener to the client, so one arriving at the listener end breaks
        // the protocol instead of merely being dropped.
        protocolViolation(self, "the peer sent a greeting");
    } else {
        onGreeting(self);
    }
}

void Connection::Engine::dispatchInvoke(const Ptr& self, InvokeMessage m) {
    State& st = *self->state_;
    std::shared_ptr<const Interface> interface;
    std::shared_ptr<ExportedObject> object;
    {
        // Both pointers can be set from any thread. Copying them under the lock keeps the
        // interface and the object alive for this whole call, and the lock is released before
        // program code runs.
        std::lock_guard lock(st.mu);
        interface = st.exportedInterface;
        object = st.exportedObject;
    }
    const std::string selector = loggable(m.selector);
    if (!interface) {
        drop(self, "a call of " + selector + ": nothing is exported");
        return;
    }
    const Method* method = interface->method(m.selector);
    if (!method) {
        drop(self, "a call of unknown selector " + selector + " (not in " +
                       interface->protocolName() + ")");
        return;
    }
    // Refused in both directions: a caller awaiting a reply would never get one, and a method
    // taking a block would be invoked without it. Past this check, hasReply() alone decides
    // whether a block is made.
    if (method->hasReply() != m.wantsReply) {
        drop(self, "a call of " + selector +
                       (method->hasReply() ? ": it takes a reply block, the call waits for none"
                                           : ": it takes no reply block, the call waits for one"));
        return;
    }
    if (auto mismatch = argumentMismatch(method->arguments, m.arguments)) {
        drop(self, "a call of " + selector + ": " + loggable(*mismatch));
        return;
    }
    if (!object) {
        drop(self, "a call of " + selector + ": no exported object");
        return;
    }
    std::optional<ReplyBlock> reply;
    // The block remembers the session the call arrived in, so that after a reconnect its reply is
    // not sent to a socket that never carried the call.
    if (method->hasReply()) reply = makeReplyBlock(self, st.session, m.id, *method->reply);
    CurrentScope scope(self.get());
    guarded(selector, context(*self),
            [&] { object->invoke(m.selector, std::move(m.arguments), std::move(reply)); });
}

void Connection::Engine::dispatchReply(const Ptr& self, ReplyMessage m) {
    State& st = *self->state_;
    auto it = st.pending.find(m.id);
    if (it == st.pending.end()) {
        drop(self, "a reply to unknown message id " + std::to_string(m.id));
        return;
    }
    // The entry leaves the table before any handler runs. A second reply with the same id is
    // therefore dropped as unknown, and the handlers work on a local that later changes to the
    // table cannot touch.
    Pending p = std::move(it->second);
    st.pending.erase(it);
    // A reply that does not fit still uses up the entry: the call ends through its error handler,
    // and the reply handler does not run.
    if (auto mismatch = argumentMismatch(p.replyTypes, m.arguments)) {
        drop(self, "the reply to " + p.selector + ": " + loggable(*mismatch));
        if (p.onError) {
            Error error{std::string(connectionErrorDomain), connectionReplyInvalidCode,
                        "The reply from service named " + self->serviceName_ + " to " + p.selector +
                            " did not fit its interface: " + *mismatch + "."};
            guarded("error handler", context(*self), [&] { (*p.onError)(error); });
        }
        return;
    }
    if (p.onReply) {
        guarded("reply handler of " + p.selector, context(*self),
                [&] { p.onReply(std::move(m.arguments)); });
    }
}

void Connection::Engine::enqueueInvoke(const Ptr& self, Outgoing out,
                                       std::optional<Pending> pending) {
    State& st = *self->state_;
    // Checked before anything is stored, because a call queued now would have no connection left
    // to carry it. Its handler runs at once.
    if (st.phase == Phase::invalid) {
        if (out.onError) {
            Error error = connectionError(*self, connectionInvalidCode, "it is invalid");
            guarded("error handler", context(*self), [&] { (*out.onError)(error); });
        }
        return;
    }
    // The entry must exist before flush can send the call, or a reply could find nothing. It also
    // reads the id from out, so it has to come before the move below.
    if (pending) st.pending.emplace(*out.invokeId, std::move(*pending));
    st.outgoing.push_back(std::move(out));
    // In the remaining phases (suspended, connecting, awaitingGreeting) the call just waits in the
    // queue.
    if (st.phase == Phase::idle) {
        startConnect(self);
    } else if (st.phase == Phase::connected) {
        flush(self);
    }
}

void Connection::Engine::enqueueReply(const Ptr& self, std::uint64_t session,
                                      std::shared_ptr<const std::vector<std::uint8_t>> frame) {
    if (stale(self, session)) return;
    // Without an invoke id or error handler, failAll passes over a queued reply in silence.
    self->state_->outgoing.push_back(Outgoing{std::move(frame), std::nullopt, nullptr});
    flush(self);
}

// Calls that never left and replies still awaited fail, in the order they were sent. While
// draining, the calls still queued are on their way and do not fail.
void Connection::Engine::failAll(const Ptr& self, const Error& error, bool keepOutgoing) {
    State& st = *self->state_;
    // The tables are emptied into locals before any handler runs, so a handler that leads to new
    // calls cannot disturb the loops or have those calls failed with the old ones. The clear()
    // calls are needed because a moved-from container has no guaranteed content.
    std::deque<Outgoing> outgoing;
    if (!keepOutgoing) outgoing = std::move(st.outgoing);
    std::map<std::int64_t, Pending> pending = std::move(st.pending);
    if (!keepOutgoing) st.outgoing.clear();
    st.pending.clear();

    // A call awaiting a reply can be in both tables while it is still queued. Keying by id runs
    // its handler once, and the map's order gives ascending ids: with 5 and 7 queued and 3 and 5
    // pending, the handlers run for 3, 5, 7.
    std::map<std::int64_t, std::shared_ptr<const RemoteProxy::ErrorHandler>> failed;
    for (Outgoing& out : outgoing) {
        if (out.invokeId && out.onError) failed.emplace(*out.invokeId, std::move(out.onError));
    }
    for (auto& [id, p] : pending) {
        if (p.onError) failed.emplace(id, std::move(p.onError));
    }
    for (auto& entry : failed) {
        auto& handler = entry.second;
        guarded("error handler", context(*self), [&] { (*handler)(error); });
    }
}

}  // namespace platform::xpc
