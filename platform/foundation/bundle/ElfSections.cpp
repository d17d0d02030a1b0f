/*
 * Reads the section table of a 64-bit ELF file and hands out section contents by name.
 * Constructing an ElfFile opens the file, notes its size and parses the headers into sections_, so
 * both public functions work from an already checked list. File bytes come in through read(),
 * which tests the range against the noted size, and header numbers pass through fix() to get the
 * host's byte order. Problems surface as ElfError with the path in front.
 */
#include "platform/foundation/bundle/ElfSections.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::foundation {

namespace {

// More sections than this is no executable of ours; it only bounds the work a bogus count causes.
constexpr std::uint64_t kMaxSections = 1u << 16;

class ElfFile {
  public:
    explicit ElfFile(const std::filesystem::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) fail(std::strerror(errno));
        struct stat st {};
        // Asks the open descriptor, not the path, so the size belongs to the very file being read
        // even if the path is replaced meanwhile.
        if (::fstat(fd_, &st) != 0) fail(std::strerror(errno));
        // st_size is a usable bound for a regular file, but not for a pipe or device.
        if (!S_ISREG(st.st_mode)) fail("not a regular file");
        size_ = static_cast<std::uint64_t>(st.st_size);
        readHeaders();
    }
    ~ElfFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would hold the same descriptor number, and both objects would close it.
    ElfFile(const ElfFile&) = delete;
    ElfFile& operator=(const ElfFile&) = delete;

    const std::vector<ElfSectionInfo>& sections() const { return sections_; }

    std::vector<std::uint8_t> contents(const ElfSectionInfo& section) const {
        // The size was checked against the file in readHeaders(), which bounds this allocation. An
        // SHT_NOBITS section has size 0 here and gives an empty vector.
        std::vector<std::uint8_t> bytes(section.size);
        read(section.offset, bytes.data(), bytes.size());
        return bytes;
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw ElfError(path_.string() + ": " + why);
    }

    void read(std::uint64_t offset, void* into, std::uint64_t size) const {
        // Written as a subtraction because offset + size could wrap around. With a 100-byte file,
        // offset 90 and size 20, 20 > 10 fails; the first test keeps size_ - offset from going
        // below zero.
        if (offset > size_ || size > size_ - offset) fail("truncated or damaged ELF file");
        auto* out = static_cast<std::uint8_t*>(into);
        std::uint64_t done = 0;
        while (done < size) {
            // pread may deliver fewer bytes than asked, so the loop goes on from done. It leaves
            // the file position alone, which lets this method be const and take ranges in any
            // order.
            const ssize_t n =
                ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(std::strerror(errno));
            if (n == 0) fail("file shrank while being read");
            done += static_cast<std::uint64_t>(n);
        }
    }

    // Reverses the bytes when the file's order differs from the host's. For the 16-bit value
    // 0x1234, r becomes 0x34 and then 0x3412. T should be unsigned, as the ELF header fields used
    // here are.
    template <typename T>
    T fix(T v) const {
        if (!swap_) return v;
        T r = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
        }
        return r;
    }

    Elf64_Shdr sectionHeader(std::uint64_t index) const {
        Elf64_Shdr h;
        // Entries are shentsize_ apart, which may be more than the struct; the extra bytes are
        // skipped. Fields not passed through fix() below keep the file's byte order, so convert
        // one before starting to use it.
        read(shoff_ + index * shentsize_, &h, sizeof h);
        h.sh_name = fix(h.sh_name);
        h.sh_type = fix(h.sh_type);
        h.sh_flags = fix(h.sh_flags);
        h.sh_offset = fix(h.sh_offset);
        h.sh_size = fix(h.sh_size);
        h.sh_link = fix(h.sh_link);
        return h;
    }

    void readHeaders() {
        Elf64_Ehdr e;
        if (size_ < sizeof e) fail("too short for an ELF file");
        read(0, &e, sizeof e);
        if (std::memcmp(e.e_ident, ELFMAG, SELFMAG) != 0) fail("not an ELF file");
        if (e.e_ident[EI_CLASS] != ELFCLASS64) fail("not a 64-bit ELF file");
        if (e.e_ident[EI_DATA] != ELFDATA2LSB && e.e_ident[EI_DATA] != ELFDATA2MSB) {
            fail("unknown ELF byte order");
        }
        constexpr bool hostLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        // Must be set before the first fix() call. A little-endian file on a little-endian host
        // gives true != true, so no swap.
        swap_ = (e.e_ident[EI_DATA] == ELFDATA2LSB) != hostLittle;
        shoff_ = fix(e.e_shoff);
        shentsize_ = fix(e.e_shentsize);
        std::uint64_t count = fix(e.e_shnum);
        std::uint64_t strndx = fix(e.e_shstrndx);
        // Leaves sections_ empty, so a lookup reports the section as absent instead of failing.
        if (shoff_ == 0) return;  // no section headers at all
        // Also rules out zero, which the division below relies on.
        if (shentsize_ < sizeof(Elf64_Shdr)) fail("bad section header size");
        // Counts beyond the 16-bit fields live in the first section header.
        if (count == 0 || strndx == SHN_XINDEX) {
            const Elf64_Shdr first = sectionHeader(0);
            if (count == 0) count = first.sh_size;
            if (strndx == SHN_XINDEX) strndx = first.sh_link;
        }
        if (count > kMaxSections) fail("implausible number of sections");
        // Dividing avoids an overflowing product. With 1000 bytes, shoff_ 360 and 64-byte entries,
        // 640 / 64 allows 10 headers and an eleventh fails. The min() stops the subtraction from
        // wrapping when the table starts past the end.
        if (count > (size_ - std::min(shoff_, size_)) / shentsize_) {
            fail("section headers run past the end of the file");
        }
        if (count == 0) return;
        if (strndx >= count) fail("section name table index out of range");

        const Elf64_Shdr names = sectionHeader(strndx);
        if (names.sh_type == SHT_NOBITS) fail("section name table has no contents");
        std::vector<char> table(0);
        // Checked before resize(), so a damaged size cannot ask for more memory than the file is
        // long.
        if (names.sh_offset > size_ || names.sh_size > size_ - names.sh_offset) {
            fail("section name table outside the file");
        }
        table.resize(names.sh_size);
        read(names.sh_offset, table.data(), table.size());

        sections_.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const Elf64_Shdr h = sectionHeader(i);
            ElfSectionInfo info;
            if (h.sh_name >= table.size()) fail("section name out of range");
            const char* start = table.data() + h.sh_name;
            // The search stops at the table's end, so a last name without its terminator is
            // reported rather than read past. The check above guarantees at least one byte to
            // search.
            const void* nul = std::memchr(start, '\0', table.size() - h.sh_name);
            if (!nul) fail("unterminated section name");
            info.name.assign(start, static_cast<const char*>(nul));
            info.type = h.sh_type;
            info.flags = h.sh_flags;
            info.offset = h.sh_offset;
            // SHT_NOBITS sections such as .bss state a size in memory but occupy no file bytes, so
            // they count as 0 and skip the range check.
            info.size = h.sh_type == SHT_NOBITS ? 0 : h.sh_size;
            if (h.sh_type != SHT_NOBITS &&
                (info.offset > size_ || info.size > size_ - info.offset)) {
                fail("section \"" + info.name + "\" lies outside the file");
            }
            sections_.push_back(std::move(info));
        }
    }

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool swap_ = false;
    std::uint64_t shoff_ = 0;
    std::uint64_t shentsize_ = 0;
    std::vector<ElfSectionInfo> sections_;
};

}  // namespace

std::vector<ElfSectionInfo> listElfSections(const std::filesystem::path& path) {
    // The temporary ElfFile lives until the end of this statement, so the list is copied out
    // before it goes.
    return ElfFile(path).sections();
}

std::optional<std::vector<std::uint8_t>> readElfSection(const std::filesystem::path& path,
                                                        std::string_view name) {
    const ElfFile file(path);
    for (const ElfSectionInfo& section : file.sections()) {
        // Names may repeat in an ELF file; the first in table order wins.
        if (section.name == name) return file.contents(section);
    }
    return std::nullopt;
}

}  // namespace platform::foundation
