#include "shell/src/main/tests/road/processes.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zuvo::road {

// Builds pid-to-parent pairs from each /proc/<pid>/stat, then grows a set outward from root.
std::set<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parents;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const auto name = entry.path().filename().string();
        // Only the all-digit entries in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const auto name_end = line.rfind(')');
        char state = 0;
        pid_t parent = 0;
        if (name_end != std::string::npos &&
            std::sscanf(line.c_str() + name_end + 1, " %c %d", &state, &parent) == 2) {
            parents.emplace_back(std::stoi(name), parent);
        }
    }
    std::set<pid_t> found{root};
    // Passes repeat until one adds nothing, since a grandchild may be listed before its parent has
    // joined the set.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents) {
            grew |= found.contains(parent) && found.insert(pid).second;
        }
    }
    found.erase(root);
    return found;
}

std::filesystem::path program_of(pid_t pid) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored);
}

bool alive(pid_t pid) {
    // A zombie is gone for every purpose but its parent's wait.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto name_end = line.rfind(')');
    // The character two places after ')' is the state, as in ") S 1". 'Z' (zombie) or an
    // unreadable stat counts as not alive.
    return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] != 'Z';
}

std::set<pid_t> processes_with(std::string_view entry) {
    std::set<pid_t> found;
    std::error_code ignored;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
        const auto name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream environment(process.path() / "environ");
        std::string variable;
        // Entries in environ are NUL-separated. An environ that cannot be read yields no entries,
        // so that process is never matched.
        while (std::getline(environment, variable, '\0')) {
            if (variable == entry) {
                const auto pid = std::stoi(name);
                if (alive(pid)) {
                    found.insert(pid);
                }
                // One match is enough, so the rest of this environment is not read.
                break;
            }
        }
    }
    return found;
}

} // namespace zuvo::road
