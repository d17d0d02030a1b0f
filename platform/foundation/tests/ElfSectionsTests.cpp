/*
 * Checks the ELF section reader against a real built program and against small ELF64 images
 * assembled in memory in either byte order. The builder puts header, names, payload and section
 * table at computable offsets, so the damage tests can find a single field again and overwrite it.
 * The fixture saves each image in a temporary folder, because the reader takes a path. Three
 * outcomes are kept apart: the section's bytes, an empty optional when no section has the name,
 * and ElfError when the file is not a usable ELF64 file.
 */
#include "platform/foundation/bundle/ElfSections.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using platform::foundation::ElfError;
using platform::foundation::kInfoPlistSectionName;
using platform::foundation::listElfSections;
using platform::foundation::readElfSection;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up as a
// failed comparison in the caller.
std::vector<std::uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes sizeof(T) bytes, so T must be as wide as the ELF field. The vector must already reach
// past offset + sizeof(T), since nothing here grows it.
template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value, bool bigEndian) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // For the two-byte value 0x0102, big-endian shifts by 8 and then 0, storing 01 02;
        // little-endian shifts by 0 and then 8, storing 02 01.
        const std::size_t shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
        bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift);
    }
}

// A small ELF64 file of our own: header, a name table, a payload section and a .bss.
std::vector<std::uint8_t> tinyElf(std::string_view payload, bool bigEndian = false) {
    // The explicit length 11 keeps the embedded zero bytes, where a plain C string would end at
    // the first one. Offset 0 is the empty name, .shstrtab starts at 1 and the payload section's
    // name at 11; the section calls below rely on these offsets.
    const std::string names = std::string("\0.shstrtab\0", 11) +
                              std::string(kInfoPlistSectionName) + '\0' + ".bss" + '\0';
    const std::size_t namesAt = sizeof(Elf64_Ehdr);
    const std::size_t payloadAt = namesAt + names.size();
    // Rounds up to a multiple of 8 for the section headers: a payload ending at 100 gives 107 & ~7
    // = 104, while one ending at 104 stays there.
    const std::size_t headersAt = (payloadAt + payload.size() + 7) & ~std::size_t{7};
    // The zero fill also supplies entry 0 of the section table, the null section that ELF
    // reserves, so only entries 1 to 3 are written below.
    std::vector<std::uint8_t> bytes(headersAt + 4 * sizeof(Elf64_Shdr), 0);
    std::memcpy(bytes.data(), ELFMAG, SELFMAG);
    bytes[EI_CLASS] = ELFCLASS64;
    bytes[EI_DATA] = bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
    bytes[EI_VERSION] = EV_CURRENT;
    // The type is spelled out in these calls because the constants and sizeof results would
    // otherwise deduce a wider T and overwrite the neighbouring fields.
    put<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_type), ET_EXEC, bigEndian);
    put<std::uint64_t>(bytes, offsetof(Elf64_Ehdr, e_shoff), headersAt, bigEndian);
    put<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_ehsize), sizeof(Elf64_Ehdr), bigEndian);
    put<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_shentsize), sizeof(Elf64_Shdr), bigEndian);
    put<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_shnum), 4, bigEndian);
    put<std::uint16_t>(bytes, offsetof(Elf64_Ehdr, e_shstrndx), 1, bigEndian);
    std::memcpy(bytes.data() + namesAt, names.data(), names.size());
    std::memcpy(bytes.data() + payloadAt, payload.data(), payload.size());
    // The parameter types match the widths of the Elf64_Shdr fields, which lets put deduce the
    // right size for each one.
    auto section = [&](int index, std::uint32_t name, std::uint32_t type, std::uint64_t flags,
                       std::uint64_t offset, std::uint64_t size) {
        const std::size_t at = headersAt + static_cast<std::size_t>(index) * sizeof(Elf64_Shdr);
        put(bytes, at + offsetof(Elf64_Shdr, sh_name), name, bigEndian);
        put(bytes, at + offsetof(Elf64_Shdr, sh_type), type, bigEndian);
        put(bytes, at + offsetof(Elf64_Shdr, sh_flags), flags, bigEndian);
        put(bytes, at + offsetof(Elf64_Shdr, sh_offset), offset, bigEndian);
        put(bytes, at + offsetof(Elf64_Shdr, sh_size), size, bigEndian);
    };
    section(1, 1, SHT_STRTAB, 0, namesAt, names.size());
    section(2, 11, SHT_PROGBITS, SHF_ALLOC, payloadAt, payload.size());
    // The name offset skips the 11 bytes before the payload section's name, that name and its
    // terminator. SHT_NOBITS means the size of 1 GiB describes memory only, so the file stays
    // small although the size points far past its end.
    section(3, 11 + static_cast<std::uint32_t>(kInfoPlistSectionName.size()) + 1, SHT_NOBITS,
            SHF_ALLOC | SHF_WRITE, headersAt, 1u << 30);
    return bytes;
}

class ElfSections : public ::testing::Test {
  protected:
    // Reusing a name truncates the earlier file. The stream is closed when the function returns,
    // so the bytes are on file before the caller opens the path.
    fs::path write(const std::vector<std::uint8_t>& bytes, const std::string& name = "file") {
        const fs::path path = dir_ / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // Must be declared before dir_, which is initialised from it; the folder has to exist for as
    // long as the tests write to it.
    bmtest::TemporaryDirectory temp_{"elf-test"};
    const fs::path dir_ = temp_.path();
};

TEST_F(ElfSections, EmbeddedInfoPlistOfABuiltProgramComesBackByteForByte) {
    const auto section = readElfSection(BM_BUNDLE_PROBE, kInfoPlistSectionName);
    ASSERT_TRUE(section);
    EXPECT_EQ(*section, readAll(BM_PROBE_INFO_PLIST));
    // A well-formed file without the section is not an error, unlike the damaged files further
    // down.
    EXPECT_EQ(readElfSection(BM_BUNDLE_PROBE, "__launchd_plist"), std::nullopt);

    const auto sections = listElfSections(BM_BUNDLE_PROBE);
    const auto info = std::find_if(sections.begin(), sections.end(),
                                   [](const auto& s) { return s.name == kInfoPlistSectionName; });
    ASSERT_NE(info, sections.end());
    EXPECT_NE(info->flags & SHF_ALLOC, 0u);  // loaded with the program
    EXPECT_TRUE(std::any_of(sections.begin(), sections.end(),
                            [](const auto& s) { return s.name == ".text"; }));
    // And the running test program itself, through /proc.
    EXPECT_FALSE(listElfSections("/proc/self/exe").empty());
}

TEST_F(ElfSections, ReadsBothByteOrders) {
    for (bool bigEndian : {false, true}) {
        const fs::path path = write(tinyElf("<plist/>", bigEndian));
        const auto section = readElfSection(path, kInfoPlistSectionName);
        ASSERT_TRUE(section) << bigEndian;
        EXPECT_EQ(std::string(section->begin(), section->end()), "<plist/>");
        // A .bss claiming a gigabyte has no bytes in the file and allocates none.
        EXPECT_EQ(readElfSection(path, ".bss")->size(), 0u);
        // Four counts the null entry at index 0 as well as the three named sections.
        EXPECT_EQ(listElfSections(path).size(), 4u);
    }
}

// Works on its own copy and stores value in little-endian order, which fits only images built with
// the default byte order. A size of 2, 4 or 8 must match the field being replaced.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t offset,
                                  std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(ElfSections, DamagedFilesAreRefused) {
    const std::vector<std::uint8_t> good = tinyElf("payload");
    // The table of four headers is the last thing in the image, so its start can be found from the
    // end without repeating the layout sums of tinyElf.
    const std::size_t shoff = good.size() - 4 * sizeof(Elf64_Shdr);
    const std::size_t payloadHeader = shoff + 2 * sizeof(Elf64_Shdr);
    const std::size_t namesHeader = shoff + sizeof(Elf64_Shdr);
    auto elf32 = good;
    elf32[EI_CLASS] = ELFCLASS32;
    // Several values aim at overflow. An e_shoff of 2^64 - 11 plus the 256-byte table wraps to
    // 245, which lies inside the file, so a check on the plain sum would accept it. A section size
    // of 2^64 - 1 likewise wraps to one less than its offset. A name table cut to 3 bytes holds a
    // zero and ".s", with no terminator after them.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"empty", {}},
        {"text", std::vector<std::uint8_t>(100, 'x')},
        {"headerOnly", std::vector<std::uint8_t>(good.begin(), good.begin() + 64)},
        {"truncatedHeaders", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"elf32", elf32},
        {"shoffHuge", patched(good, offsetof(Elf64_Ehdr, e_shoff), ~std::uint64_t{0} - 10, 8)},
        {"shnumHuge", patched(good, offsetof(Elf64_Ehdr, e_shnum), 0xFFF0, 2)},
        {"shentsizeSmall", patched(good, offsetof(Elf64_Ehdr, e_shentsize), 8, 2)},
        {"shstrndxOutOfRange", patched(good, offsetof(Elf64_Ehdr, e_shstrndx), 9, 2)},
        {"sectionOffsetHuge",
         patched(good, payloadHeader + offsetof(Elf64_Shdr, sh_offset), 1ull << 62, 8)},
        {"sectionSizeHuge",
         patched(good, payloadHeader + offsetof(Elf64_Shdr, sh_size), ~std::uint64_t{0}, 8)},
        {"nameOutOfRange", patched(good, payloadHeader + offsetof(Elf64_Shdr, sh_name), 5000, 4)},
        {"nameTableOutside",
         patched(good, namesHeader + offsetof(Elf64_Shdr, sh_size), 1u << 30, 8)},
        {"nameTableUnterminated", patched(good, namesHeader + offsetof(Elf64_Shdr, sh_size), 3, 8)},
    };
    // Listing has to refuse the same files as reading, even when the damage is in one section's
    // offset or size.
    for (const auto& [name, bytes] : cases) {
        const fs::path path = write(bytes, name);
        EXPECT_THROW(readElfSection(path, kInfoPlistSectionName), ElfError) << name;
        EXPECT_THROW(listElfSections(path), ElfError) << name;
    }
    EXPECT_THROW(readElfSection(dir_ / "missing", kInfoPlistSectionName), ElfError);
    EXPECT_THROW(readElfSection(dir_, kInfoPlistSectionName), ElfError);
}

// Every truncation of a real program, and random damage to our small file's headers, give an
// error or an answer, never a crash or an overlong read.
TEST_F(ElfSections, RandomDamageNeverCrashes) {
    const std::vector<std::uint8_t> program = readAll(BM_BUNDLE_PROBE);
    // The lengths straddle the 64-byte ELF64 header and then cut one section header, or a single
    // byte, off the end of the program.
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{63}, std::size_t{64},
                               program.size() / 2, program.size() - 64, program.size() - 1}) {
        const fs::path path =
            write(std::vector<std::uint8_t>(program.begin(),
                                            program.begin() + static_cast<std::ptrdiff_t>(length)),
                  "cut");
        EXPECT_THROW(readElfSection(path, kInfoPlistSectionName), ElfError) << length;
    }

    const std::vector<std::uint8_t> good = tinyElf("payload");
    // The fixed seed repeats the same 1500 damaged files on each run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::uint8_t> bad = good;
        for (int flips = 0; flips < 3; ++flips) {
            // Positions may repeat and a new byte may equal the old one, so a round changes at
            // most three bytes and may leave the file readable. Hence no particular outcome is
            // demanded below.
            bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        }
        const fs::path path = write(bad, "fuzz");
        try {
            const auto section = readElfSection(path, kInfoPlistSectionName);
            if (section) {
                // No section can hold more bytes than the file it came from; a larger result would
                // mean a size was believed unchecked.
                EXPECT_LE(section->size(), bad.size());
            }
        } catch (const ElfError&) {
        }
    }
}

}  // namespace
