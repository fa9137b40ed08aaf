// The protected-storage fallback file: whatever it holds, it is read as a JSON object of
// texts or refused as damaged with its text; what was read survives a change of another key,
// written back and read equal, in a file of the user's alone with nothing left beside it;
// the last key's removal takes the file; and a damaged file set aside keeps its bytes.

#include "appshell/plugins/secure_storage/credential_file.hpp"
#include "common/fuzz/check.hpp"
#include "common/fuzz/scratch_folder.hpp"
#include "common/json/reader.hpp"

#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using appshell::secure_storage::CredentialFile;
using zuvo::fuzz::check;

using Entries = std::map<std::string, std::string>;

// The key that each input adds (the input may hold it already).
const std::string added_key = "zuvo.fuzz";

// Applies load's rule independently, as the oracle: a JSON object whose values are all strings
// gives its entries; anything else gives none.
std::optional<Entries> entries_in(std::string_view text) {
    const auto value = zuvo::json::parse_value(text);
    const auto* object = value ? value->if_object() : nullptr;
    if (object == nullptr) {
        return std::nullopt;
    }
    Entries entries;
    for (const auto& member : *object) {
        const auto* text_value = member.value.if_string();
        if (text_value == nullptr) {
            return std::nullopt;
        }
        entries[member.key] = *text_value;
    }
    return entries;
}

// Puts the raw input at the path as the file's content; a short write fails the run.
void write_file(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "the scratch file can be written");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the scratch file takes the input");
    ::close(fd);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat makes a link fail this test. The mode must be exactly 0600, which is stricter than load's
// rule of no group or other write.
bool users_alone(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & 0777) == 0600 && info.st_uid == ::geteuid();
}

// One scratch folder serves the whole process and is emptied at the start of each input.
const zuvo::fuzz::ScratchFolder& scratch() {
    static const zuvo::fuzz::ScratchFolder folder;
    return folder;
}

// Every expected key must read back its value; keys beyond these are not checked here.
void check_entries(const CredentialFile& file, const Entries& entries) {
    for (const auto& [key, value] : entries) {
        const auto got = file.get(key);
        check(got && *got == value, "every key reads its value");
    }
}

// Takes the entries by value because the added key is merged into them. After the set, the folder
// must hold only the credentials file, which shows that save's temporary was renamed.
void check_changes(const CredentialFile& file, Entries entries) {
    check(file.set(added_key, "v").has_value(), "a key can be added");
    entries[added_key] = "v";
    check_entries(file, entries);
    check(users_alone(file.path()), "the file is the user's alone");
    check(scratch().names() == std::vector<std::string>{CredentialFile::file_name},
          "nothing is left beside the file");
    // The file's parsed contents are compared, not its bytes, since save writes its own JSON text.
    check(entries_in(read_file(file.path())) == entries, "the file holds what was stored");

    // Removes every key, the added one included. Each removed key then reads as none, and after
    // the last one save unlinks the file.
    for (const auto& [key, value] : entries) {
        check(file.remove(key).has_value(), "a key can be removed");
        const auto gone = file.get(key);
        check(gone && !*gone, "a removed key is gone");
    }
    check(scratch().names().empty(), "the last key's removal takes the file");
}

// Runs only for inputs the oracle rejects; the fault passed matches what damaged() gives.
void check_set_aside(const CredentialFile& file, std::string_view input) {
    const auto aside = file.set_aside({"damaged", "Credential file is damaged"});
    check(aside.has_value(), "a damaged file can be set aside");
    check(aside->parent_path() == scratch().path() &&
              aside->filename().string().starts_with("credentials.json.damaged-"),
          "the copy set aside lies beside the file, named by its fault");
    check(read_file(*aside) == input, "a file set aside keeps its bytes");
    // With nothing left at the path, load yields an empty map, so any key reads as none.
    const auto fresh = file.get("k");
    check(fresh && !*fresh, "the place is free once the file is set aside");
}

} // namespace

// For each input: empty the scratch folder, write the input as the file, then compare what
// CredentialFile reads with the oracle's view.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = zuvo::fuzz::text_of(data, size);
    scratch().empty();
    const CredentialFile file(scratch().path() / CredentialFile::file_name);
    write_file(file.path(), input);

    const auto expected = entries_in(input);
    const auto read = file.get(added_key);
    if (!expected) {
        check(!read && read.error().unusable_as == "damaged" &&
                  read.error().text == "Credential file is damaged",
              "a file that is no JSON object of texts is damaged, and says so");
        // set fails because its load fails first, and the file keeps exactly the input's bytes.
        check(!file.set(added_key, "v") && read_file(file.path()) == input,
              "a damaged file is never written over");
        check_set_aside(file, input);
        return 0;
    }
    const auto held = expected->find(added_key);
    // The read must equal the input's own value for added_key, or none when the input lacks it.
    check(read && *read == (held == expected->end() ? std::nullopt : std::optional(held->second)),
          "a file of texts is read");
    check_entries(file, *expected);
    check_changes(file, *expected);
    return 0;
}
