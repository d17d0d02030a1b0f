// Frames in and out. Reading is done by hand (recvmsg on a readable socket) rather than with
// async_read: a verified peer's bytes carry their sender's credentials, which are checked for
// every piece read, and a frame grows as its bytes arrive instead of being allocated whole when
// its length is announced.

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/xpc/detail/ConnectionEngine.h"
#include "platform/xpc/detail/MessageError.h"

namespace platform::xpc {

using oslog::OSLogType;

namespace {

// How long a frame may take from its first byte to its last.
std::chrono::milliseconds frameDeadline() {
    // Worked out on first use and kept, so later changes of the environment have no effect. The
    // value must be a positive decimal number to its last character: "1500" gives 1500 ms, while
    // "1500ms", "0" and an empty value fall back to ten seconds.
    static const std::chrono::milliseconds deadline = [] {
        if (const char* value = std::getenv("BM_XPC_FRAME_TIMEOUT_MS")) {
            char* end = nullptr;
            const long ms = std::strtol(value, &end, 10);
            if (end != value && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
        }
        return std::chrono::milliseconds(std::chrono::seconds(10));
    }();
    return deadline;
}

// The first growth step of a frame's body, and the most a frame ever holds before its bytes came.
constexpr std::size_t firstBodyChunk = 64 * 1024;

// The result points into the control buffer of `message` and lives no longer than that buffer.
// Null means that no complete credentials record came with the bytes.
const ucred* credentialsIn(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            return reinterpret_cast<const ucred*>(CMSG_DATA(c));
        }
    }
    return nullptr;
}

}  // namespace

// Handlers carry the session number they were started under; a different number in the state marks
// them as left over from an earlier connection. A draining connection goes on reading only while
// it still waits for the greeting.
bool Connection::Engine::reading(const State& st, std::uint64_t session) {
    if (st.session != session) return false;
    return st.phase == Phase::connected || st.phase == Phase::awaitingGreeting ||
           (st.draining && st.drainAwaitsGreeting);
}

// Waits for readiness only; onReadable does the reading and calls this again once the socket is
// empty, so one wait at a time is pending for the read loop.
void Connection::Engine::startRead(const Ptr& self) {
    State& st = *self->state_;
    const std::uint64_t session = st.session;
    st.socket.async_wait(
        asio::socket_base::wait_read,
        [self, session](const boost::system::error_code& ec) { onReadable(self, session, ec); });
}

void Connection::Engine::onReadable(const Ptr& self, std::uint64_t session,
                                    const boost::system::error_code& ec) {
    State& st = *self->state_;
    if (!reading(st, session)) return;
    if (ec) {
        peerGone(self, "read failed: " + ec.message());
        return;
    }
    // A copy: an invalidation below lets go of the state's own.
    const std::shared_ptr<AcceptedPeer> peer = st.peer;
    const VerifiedPeer* verified = peer ? peer->verified.get() : nullptr;
    ReadState& r = st.read;
    // Reads until the socket would block. Progress lives in the ReadState, so a frame cut
    // anywhere, even inside its header, resumes at the next readiness.
    for (;;) {
        std::uint8_t* into;
        std::size_t want;
        if (r.headerRead < frameHeaderSize) {
            into = r.header.data() + r.headerRead;
            want = frameHeaderSize - r.headerRead;
        } else {
            // The body doubles only once it is full: a frame of 200000 bytes grows through 65536
            // and 131072 to 200000. The pointer is taken after the resize, which may move the
            // buffer.
            if (r.bodyRead == r.body.size()) {
                r.body.resize(std::min<std::size_t>(
                    r.length, std::max<std::size_t>(r.body.size() * 2, firstBodyChunk)));
            }
            into = r.body.data() + r.bodyRead;
            // Never reaches past the current frame, because the body is at most r.length long;
            // bytes of the next frame stay in the socket until this one is handled.
            want = r.body.size() - r.bodyRead;
        }
        iovec iov{into, want};
        msghdr message{};
        // The CMSG macros access this buffer as cmsghdr structures, hence the alignment.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        if (verified) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
        }
        // MSG_DONTWAIT keeps this call from blocking the thread when the loop comes round to an
        // empty socket.
        const ssize_t n =
            ::recvmsg(st.socket.native_handle(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            peerGone(self, std::string("read failed: ") + std::strerror(errno));
            return;
        }
        // `want` is at least 1 here, so zero means end of stream. Between two frames that is an
        // ordinary close; inside a header or a body it is a protocol violation.
        if (n == 0) {
            if (r.headerRead > 0 && r.headerRead < frameHeaderSize) {
                protocolViolation(self, "truncated frame header");
            } else if (r.started()) {
                protocolViolation(self, "truncated frame: " + std::to_string(r.bodyRead) + " of " +
                                            std::to_string(r.length) + " bytes");
            } else {
                peerGone(self, "the peer closed the connection");
            }
            return;
        }
        // Checked before the piece is counted, so bytes from a foreign sender never become part of
        // a frame.
        if (verified) {
            if (auto why = verified->foreignSender(credentialsIn(message))) {
                peerChanged(self, *why);
                return;
            }
        }
        // The counters have not moved yet, so this holds only for the first piece of a frame. The
        // deadline is set once and later pieces don't extend it, so a peer that trickles single
        // bytes still runs out of time.
        if (!r.started()) {
            ++r.frame;
            const std::uint64_t frame = r.frame;
            st.frameTimer.expires_after(frameDeadline());
            st.frameTimer.async_wait([self, session, frame](const boost::system::error_code& ec) {
                State& st = *self->state_;
                // Cancelling can't recall a handler that is already queued. The frame number tells
                // such a late one that its frame is done and another may be under way.
                if (ec || !reading(st, session) || st.read.frame != frame || !st.read.started())
                    return;
                protocolViolation(self, "a frame was left unfinished for " +
                                            std::to_string(frameDeadline().count()) + " ms");
            });
        }
        if (r.headerRead < frameHeaderSize) {
            r.headerRead += static_cast<std::size_t>(n);
            if (r.headerRead < frameHeaderSize) continue;
            r.length = frameLength(r.header);
            // Refused before any body memory is taken. A length of 0 would also leave `want` at 0,
            // and the empty read that follows would look like end of stream.
            if (!frameLengthAllowed(r.length)) {
                protocolViolation(self, "frame length " + std::to_string(r.length) +
                                            " outside 1.." + std::to_string(maxFrameLength));
                return;
            }
            continue;
        }
        r.bodyRead += static_cast<std::size_t>(n);
        if (r.bodyRead < r.length) continue;
        onFrame(self, session);
        // onFrame may have closed the connection or moved it to another state; reading on would
        // then work on a socket this handler no longer serves.
        if (!reading(st, session)) return;
    }
    startRead(self);
}

// Handles one complete body: stops the deadline, asks whether the peer still runs the verified
// image, decodes, and only then passes the message on. A failure at any step ends the handling
// before dispatch.
void Connection::Engine::onFrame(const Ptr& self, std::uint64_t session) {
    State& st = *self->state_;
    ReadState& r = st.read;
    st.frameTimer.cancel();
    // The check comes after the whole message was read: an exec that preceded the peer's write
    // was queued by the kernel before the write landed.
    if (st.peer && st.peer->verified) {
        if (auto why = st.peer->verified->changed()) {
            peerChanged(self, *why);
            return;
        }
    }
    Message message;
    try {
        message = decodeFrameBody(std::span<const std::uint8_t>(r.body.data(), r.length));
    } catch (const MessageError& e) {
        protocolViolation(self, loggable(e.what()));
        return;
    }
    // After decoding, which reads r.body, and before dispatch, so the read state is ready for the
    // next frame whatever the handler does.
    r.reset();
    const bool greeting = std::holds_alternative<GreetingMessage>(message);
    // While draining only the greeting matters, since it lets queued frames go out; other messages
    // are dropped.
    if (st.draining) {
        if (greeting) onGreeting(self);
        return;
    }
    if (st.phase == Phase::awaitingGreeting && !greeting) {
        protocolViolation(self, "the service sent a message before its greeting");
        return;
    }
    dispatch(self, std::move(message));
    (void)session;
}

// Starts at most one write. onWritten removes the frame and calls this again, so frames leave
// whole and in queue order; a draining connection is closed here once its queue is empty.
void Connection::Engine::flush(const Ptr& self) {
    State& st = *self->state_;
    if (st.writing) return;
    const bool open = st.phase == Phase::connected || (st.draining && !st.drainAwaitsGreeting);
    if (!open) return;
    if (st.outgoing.empty()) {
        if (st.draining) finishDraining(self);
        return;
    }
    st.writing = true;
    // Captured by the handler as well, so the bytes being written don't depend on the queue entry,
    // which finishDraining may clear meanwhile.
    auto frame = st.outgoing.front().frame;
    const std::uint64_t session = st.session;
    asio::async_write(st.socket, asio::buffer(*frame),
                      [self, frame, session](const boost::system::error_code& ec, std::size_t) {
                          onWritten(self, session, ec);
                      });
}

void Connection::Engine::onWritten(const Ptr& self, std::uint64_t session,
                                   const boost::system::error_code& ec) {
    State& st = *self->state_;
    // Draining has its own path: a failed write simply ends the drain and is not reported as a
    // lost peer.
    if (st.draining && st.session == session) {
        st.writing = false;
        if (ec) {
            finishDraining(self);
            return;
        }
        st.outgoing.pop_front();
        flush(self);
        return;
    }
    if (stale(self, session)) return;
    st.writing = false;
    if (ec) {
        // The frame stays queued, so a call that never left fails with the rest.
        peerGone(self, "write failed: " + ec.message());
        return;
    }
    st.outgoing.pop_front();
    flush(self);
}

// Resets everything tied to this one socket, including a half-read frame, so none of it carries
// over to a later connection. The outgoing queue is left alone; finishDraining empties it first.
// The error-code overload keeps a failing close from throwing.
void Connection::Engine::closeSocket(State& st) {
    boost::system::error_code ignored;
    st.socket.close(ignored);
    st.writing = false;
    st.draining = false;
    st.drainAwaitsConnect = false;
    st.drainAwaitsGreeting = false;
    st.drainTimer.cancel();
    st.frameTimer.cancel();
    st.read.reset();
}

void Connection::Engine::finishDraining(const Ptr& self) {
    State& st = *self->state_;
    st.outgoing.clear();
    closeSocket(st);
}

}  // namespace platform::xpc
