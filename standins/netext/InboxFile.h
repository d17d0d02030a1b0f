#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

// One upload on its way into a device's inbox: written to a hidden file beside its destination
// and moved into place only when complete, never over a file that is already there.
class InboxFile {
  public:
    // Creates the device folder when needed. Throws std::system_error.
    explicit InboxFile(std::filesystem::path destination);
    // Removes the partial file unless committed.
    ~InboxFile();
    InboxFile(const InboxFile&) = delete;
    InboxFile& operator=(const InboxFile&) = delete;

    // Throws std::system_error.
    void write(const void* data, std::size_t size);
    // Moves `size` bytes that wait in the pipe `pipeReadEnd` into the file (splice): they never
    // pass through this process. Throws std::system_error.
    void writeFromPipe(int pipeReadEnd, std::size_t size);
    // Starts writing what arrived so far to the disk, without waiting, so that a large upload
    // reaches the disk while it arrives rather than all at its end.
    void startWriteback();
    // Puts the file in place and makes it durable, its name included: true once that is done,
    // false when a file of that name was there first (the first copy stays). On a failure
    // nothing is left under the name. Throws std::system_error.
    bool commit();

  private:
    std::filesystem::path destination_;
    std::filesystem::path partial_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::uint64_t writebackFrom_ = 0;
};
