// A test browser that the desktop can make the default handler of web links.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace appshell::testing {

// Makes `program`, which writes the link it was given into `record` (first beside it, then
// moved there, so that a reader never sees half of it), and answers its desktop entry: a
// handler of http and https links.
inline std::string browser_entry(const std::filesystem::path& program,
                                 const std::filesystem::path& record) {
    const std::string part = record.string() + ".part";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program, std::ios::binary) << "#!/bin/sh\nprintf '%s' \"$1\" > " + part +
                                                    "\nmv " + part + " " + record.string() + "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + program.string() +
           " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
}

// A mimeapps.list that makes the desktop entry named `entry` the default for web links.
inline std::string default_for_links(const std::string& entry) {
    return "[Default Applications]\nx-scheme-handler/http=" + entry +
           "\nx-scheme-handler/https=" + entry + "\n";
}

} // namespace appshell::testing
