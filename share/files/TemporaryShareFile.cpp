/*
 * Puts shared texts and links into files whose names depend only on their content.
 * writeTemporaryShareFile first has the directory made and checked, then appends the digest name
 * and hands the bytes to writeShareFileData, which also serves callers with a path of their own.
 * Failures leave as exceptions, so a returned URL means that the write went through.
 */
#include "share/files/TemporaryShareFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/foundation/filemanager/TemporaryDirectory.h"
#include "platform/foundation/text/MD5.h"
#include "platform/posix/FileContents.h"

namespace fs = std::filesystem;
using platform::foundation::URL;

namespace {

// Call it straight after the failed system call, since it reads errno itself.
[[noreturn]] void throwErrno(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

}  // namespace

URL temporaryShareDirectory() {
    fs::path dir = fs::absolute(platform::foundation::prepareTemporaryDirectory()).lexically_normal();
    // "/tmp/x/" has an empty last component. Left so, parent_path() below would give the same
    // folder again and the real parent would go unchecked.
    if (!dir.has_filename()) dir = dir.parent_path();
    // Every folder we make on the way is ours alone.
    fs::path partial;
    for (const auto& component : dir) {
        partial /= component;
        // EEXIST is the normal case for the upper folders. It also comes up for a plain file,
        // which the type check below refuses.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throwErrno("cannot create", partial);
        }
    }
    // A folder someone else made in our place (a shared /tmp) could be read or swapped by them.
    for (const fs::path& checked : {dir, dir.parent_path()}) {
        struct stat info {};
        if (::stat(checked.c_str(), &info) != 0) throwErrno("cannot read", checked);
        if (!S_ISDIR(info.st_mode)) {
            throw std::runtime_error("temporary directory " + checked.string() +
                                     " is not a directory");
        }
        if (info.st_uid != ::getuid() && info.st_uid != 0) {
            throw std::runtime_error("temporary directory " + checked.string() +
                                     " belongs to another user");
        }
    }
    return URL::fileURLWithPath(dir.string(), true);
}

// The digest covers the bare link, not the shortcut text around it. The text "abc" gives
// "900150983cd24fb0d6963f7d28e17f72.txt".
std::string temporaryShareFileName(bool isText, const std::string& content) {
    return platform::foundation::md5Hex(content) + "." + (isText ? "txt" : "url");
}

URL writeTemporaryShareFile(bool isText, const std::string& content) {
    const URL url = temporaryShareDirectory().appendingPathComponent(
        temporaryShareFileName(isText, content), false);
    // The whole concatenation belongs to the link branch; a text stays byte for byte as it came.
    const std::string text = isText ? content : "[InternetShortcut]\r\nURL=" + content + "\r\n";
    writeShareFileData(url.path(),
                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                       true);
    return url;
}

void writeShareFileData(const fs::path& path, std::span<const std::uint8_t> bytes,
                        bool atomically) {
    if (!atomically) {
        // The mode counts only when the file is created; an existing file keeps its own.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) throwErrno("cannot open", path);
        try {
            platform::posix::writeAll(fd, bytes, path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // A write error may show up only on closing, so this result counts too.
        if (::close(fd) != 0) throwErrno("cannot write", path);
        return;
    }
    // Readers see the old file or the whole new one, never a part.
    platform::posix::writeFileAtomically(path, bytes, 0600);
}
