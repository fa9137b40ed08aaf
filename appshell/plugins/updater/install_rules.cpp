#include "appshell/plugins/updater/install_rules.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <elf.h>
#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace appshell::updater {

namespace {

// What an ELF header tells of the machine it is for: its identification (class and byte
// order) and its machine field.
struct Format {
    unsigned char elf_class;
    unsigned char byte_order;
    std::array<std::uint8_t, 2> machine;
    friend bool operator==(const Format&, const Format&) = default;
};

// The header's type field, in the header's own byte order.
std::uint16_t type_of(std::span<const std::uint8_t> header) {
    const auto low = header[offsetof(Elf64_Ehdr, e_type)];
    const auto high = header[offsetof(Elf64_Ehdr, e_type) + 1];
    return header[EI_DATA] == ELFDATA2LSB ? static_cast<std::uint16_t>(low | high << 8)
                                          : static_cast<std::uint16_t>(high | low << 8);
}

// The format of an executable ELF header, none for anything else. The fields read lie at
// the same offsets in both classes.
std::optional<Format> format_of(std::span<const std::uint8_t> header) {
    static_assert(offsetof(Elf32_Ehdr, e_machine) == offsetof(Elf64_Ehdr, e_machine));
    if (header.size() < sizeof(Elf32_Ehdr) ||
        !std::equal(header.begin(), header.begin() + SELFMAG,
                    reinterpret_cast<const std::uint8_t*>(ELFMAG))) {
        return std::nullopt;
    }
    const auto type = type_of(header);
    if (type != ET_EXEC && type != ET_DYN) {
        return std::nullopt;
    }
    const auto machine = header.subspan(offsetof(Elf64_Ehdr, e_machine), 2);
    return Format{header[EI_CLASS], header[EI_DATA], {machine[0], machine[1]}};
}

// The running program's own format, read once.
const std::optional<Format>& own_format() {
    static const std::optional<Format> own = [] {
        std::array<std::uint8_t, sizeof(Elf64_Ehdr)> header{};
        std::ifstream program("/proc/self/exe", std::ios::binary);
        program.read(reinterpret_cast<char*>(header.data()), header.size());
        return program ? format_of(header) : std::nullopt;
    }();
    return own;
}

} // namespace

bool runs_on_this_machine(std::span<const std::uint8_t> bytes) {
    const auto format = format_of(bytes);
    return format && own_format() && *format == *own_format();
}

bool is_build_output(const std::filesystem::path& program,
                     const std::filesystem::path& build_output) {
    struct stat ours {};
    struct stat built {};
    return !build_output.empty() && ::stat(program.c_str(), &ours) == 0 &&
           ::stat(build_output.c_str(), &built) == 0 && ours.st_dev == built.st_dev &&
           ours.st_ino == built.st_ino;
}

std::string not_a_program_text(const std::filesystem::path& program) {
    return fmt::format("The update is not a program for this machine; {} stays as it is",
                       program.string());
}

std::string made_by_a_build_text(const std::filesystem::path& program) {
    return fmt::format("Updates do not replace a program file made by a build: {}",
                       program.string());
}

} // namespace appshell::updater
