#include "standins/netext/InboxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

InboxFile::InboxFile(std::filesystem::path destination) : destination_(std::move(destination)) {
    std::error_code ec;
    std::filesystem::create_directories(destination_.parent_path(), ec);
    if (ec) throw std::system_error(ec, "create inbox folder");
    // A short fixed name, so that a long file name cannot make the partial one too long.
    std::string pattern = (destination_.parent_path() / ".upload-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) fail("create partial file");
    partial_ = pattern;
}

InboxFile::~InboxFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!partial_.empty()) ::unlink(partial_.c_str());
}

void InboxFile::write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void InboxFile::writeFromPipe(int pipeReadEnd, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::splice(pipeReadEnd, nullptr, fd_, nullptr, size, SPLICE_F_MOVE);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("splice");
        }
        if (n == 0) {
            errno = EIO;
            fail("splice");
        }
        size -= static_cast<std::size_t>(n);
    }
}

bool InboxFile::commit() {
    if (::fsync(fd_) != 0) fail("fsync");
    if (::fchmod(fd_, 0644) != 0) fail("fchmod");
    ::close(fd_);
    fd_ = -1;
    // link() refuses to replace an existing name, which keeps the first copy.
    if (::link(partial_.c_str(), destination_.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("link");
    }
    return true;
}
