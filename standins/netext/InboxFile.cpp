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
        written_ += static_cast<std::uint64_t>(n);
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
        written_ += static_cast<std::uint64_t>(n);
    }
}

void InboxFile::startWriteback() {
    if (written_ == writebackFrom_) return;
    // Only a hint to the disk: the sync in commit() is what makes the bytes durable.
    ::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                      static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = written_;
}

bool InboxFile::commit() {
    // Every byte is written and on its way to the disk before the name appears, so that a
    // commit that takes the name takes the bytes too.
    startWriteback();
    if (::fchmod(fd_, 0644) != 0) fail("fchmod");
    // link() refuses to replace an existing name, which keeps the first copy.
    if (::link(partial_.c_str(), destination_.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("link");
    }
    // Gone before the answer, which may come before this object is.
    ::unlink(partial_.c_str());
    partial_.clear();
    // The names before the sync, so that one fsync makes the file durable under its name: the
    // file systems log a new inode's names with it (ext4 journals the link with the inode, or
    // without a journal writes a new inode's folder; xfs and btrfs log the new name).
    if (::fsync(fd_) != 0) {
        const int error = errno;
        // Not durable: nothing under the name, so that a retry stores it anew.
        ::unlink(destination_.c_str());
        errno = error;
        fail("fsync");
    }
    return true;
}
