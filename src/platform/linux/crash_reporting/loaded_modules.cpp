/*
 * Builds a list of the ELF modules mapped into the process by having the dynamic loader call back
 * once for each. The callback takes a file name, the range spanned by the loadable segments and
 * the GNU build id from the note segments, and appends them to the caller's vector. The program
 * itself is recognised by an empty name while that vector is still empty, so the loader has to
 * report it first.
 */
#include "platform/linux/crash_reporting/loaded_modules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include <elf.h>
#include <link.h>

namespace tavlo {

namespace {

std::string hex(const unsigned char *bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return text;
}

// Rounds up to four bytes, the padding of note names and descriptors: 5 becomes 8, 4 stays 4.
std::size_t aligned(std::size_t size) { return (size + 3) & ~static_cast<std::size_t>(3); }

std::string buildIdIn(const dl_phdr_info *info, const ElfW(Phdr) & header) {
    const auto *notes = reinterpret_cast<const unsigned char *>(info->dlpi_addr + header.p_vaddr);
    std::size_t offset = 0;
    while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
        ElfW(Nhdr) note{};
        std::memcpy(&note, notes + offset, sizeof note);
        const auto nameOffset = offset + sizeof note;
        const auto descOffset = nameOffset + aligned(note.n_namesz);
        // A descriptor reaching past the segment ends the scan, so hex stays within the notes.
        if (descOffset + note.n_descsz > header.p_memsz) {
            break;
        }
        // The size of 4 counts the terminating zero of "GNU", which memcmp compares too.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
            std::memcmp(notes + nameOffset, "GNU", 4) == 0) {
            return hex(notes + descOffset, note.n_descsz);
        }
        offset = descOffset + aligned(note.n_descsz);
    }
    return {};
}

int collect(dl_phdr_info *info, std::size_t, void *data) {
    auto &modules = *static_cast<std::vector<CrashReportImage> *>(data);
    CrashReportImage image;
    image.codeFile = info->dlpi_name ? info->dlpi_name : "";
    if (image.codeFile.empty()) {
        if (!modules.empty()) {
            return 0; // only the program itself has no name
        }
        // With an error code a failed read gives an empty name instead of an exception thrown
        // through the loader's C code.
        std::error_code error;
        image.codeFile = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    auto low = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD) {
            low = std::min<std::uint64_t>(low, header.p_vaddr);
            high = std::max<std::uint64_t>(high, header.p_vaddr + header.p_memsz);
        } else if (header.p_type == PT_NOTE && image.buildId.empty()) {
            image.buildId = buildIdIn(info, header);
        }
    }
    // Without a loadable segment there is no range to report; returning 0 lets the loader go on to
    // the next module.
    if (high == 0) {
        return 0;
    }
    // Segment addresses are relative to the load base: base 0x7f0000000000, low 0x1000 and high
    // 0x5000 give address 0x7f0000001000 and size 0x4000.
    image.imageAddress = info->dlpi_addr + low;
    image.imageSize = high - low;
    modules.push_back(std::move(image));
    return 0;
}

} // namespace

std::vector<CrashReportImage> loadedModules() {
    std::vector<CrashReportImage> modules;
    dl_iterate_phdr(collect, &modules);
    return modules;
}

} // namespace tavlo
