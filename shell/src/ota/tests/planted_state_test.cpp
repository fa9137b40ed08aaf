// Entries planted where the store keeps state.json and state.json.tmp: a pipe, a device,
// links to them and to another user's state file, a sparse file of 1 GiB. The start and
// the commands answer within their bounds and hold little memory; a planted state file
// counts as absent, a save replaces whatever stands at either name, and nothing outside
// the store changes.
#include "shell/src/ota/tests/driver_process.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zuvo::ota {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A start answers at once; these are room for a loaded machine.
constexpr auto start_bound = 15s;
constexpr auto command_bound = 30s;
// The driver holds some tens of MiB; a state file read whole from a device would not stop.
constexpr std::size_t memory_bound = 256u << 20;

const OtaState sound{"aa", std::nullopt, "1.0.0", std::nullopt, "8", "0.9.0"};
const OtaState theirs{"ee", std::nullopt, "6.6.6", std::nullopt, "8", "0.9.0"};

// What lies below a folder, links and pipes taken as they are, never opened.
std::map<std::string, std::string> look_at(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const auto status = fs::symlink_status(it->path());
        auto& entry = seen[fs::relative(it->path(), root).string()];
        switch (status.type()) {
        case fs::file_type::regular:
            entry = "file " + read_text(it->path());
            break;
        case fs::file_type::symlink:
            entry = "link " + fs::read_symlink(it->path()).string();
            break;
        case fs::file_type::fifo:
            entry = "pipe";
            break;
        default:
            entry = "other";
        }
    }
    return seen;
}

struct Planted {
    const char* name;
    // "state.json" or "state.json.tmp".
    const char* at;
    // Plants the entry at `entry`, with what a link names in `outside`.
    void (*plant)(const fs::path& entry, const fs::path& outside);
    // Making a device takes the right to.
    bool device = false;
    friend std::ostream& operator<<(std::ostream& out, const Planted& row) {
        return out << row.name;
    }
};

void pipe_at(const fs::path& entry, const fs::path&) {
    ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
}

// The numbers of /dev/zero: endless bytes to whoever reads it.
void device_at(const fs::path& entry, const fs::path&) {
    ASSERT_EQ(::mknod(entry.c_str(), S_IFCHR | 0600, ::makedev(1, 5)), 0);
}

void link_to_a_pipe(const fs::path& entry, const fs::path& outside) {
    ASSERT_EQ(::mkfifo((outside / "pipe").c_str(), 0600), 0);
    fs::create_symlink(outside / "pipe", entry);
}

void link_to_a_device(const fs::path& entry, const fs::path&) {
    fs::create_symlink("/dev/zero", entry);
}

// A state file of another account that names a bundle this store holds too.
void link_to_another_users_state(const fs::path& entry, const fs::path& outside) {
    const auto file = outside / "their-state.json";
    write_text(file, ota_state_to_json(theirs));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    fs::create_symlink(file, entry);
}

void sparse_gigabyte(const fs::path& entry, const fs::path&) {
    write_text(entry, ota_state_to_json(theirs));
    fs::resize_file(entry, std::uintmax_t{1} << 30);
}

class PlantedEntries : public UpdateFixture, public ::testing::WithParamInterface<Planted> {
  protected:
    void SetUp() override {
        if (GetParam().device && ::geteuid() != 0) {
            GTEST_SKIP() << "making a device takes root";
        }
        fs::create_directories(outside);
        write_text(bundle("aa") / "index.html", "<html>aa</html>");
        write_text(bundle("ee") / "index.html", "<html>ee</html>");
        const bool at_state = std::string_view(GetParam().at) == "state.json";
        if (!at_state) {
            write_text(ota / "state.json", ota_state_to_json(sound));
        }
        GetParam().plant(ota / GetParam().at, outside);
        server.publish({.version = "2.0.0",
                        .bundle_hash = "bb",
                        .assets_url = "bundles/bb",
                        .files = {{"index.html", "<html>bb</html>"}}});
    }

    // Runs the driver in `mode`; each line it is to print comes within `bound`.
    void expect_answers(const char* mode, const std::vector<std::string>& lines,
                        std::chrono::seconds bound) {
        DriverProcess driver(data, server, mode);
        for (const auto& expected : lines) {
            const auto line = driver.line_starting(expected.substr(0, 3), bound);
            ASSERT_TRUE(line) << mode << " gave no \"" << expected << "\" within " << bound.count()
                              << " s";
            EXPECT_TRUE(line->starts_with(expected)) << *line;
        }
        EXPECT_EQ(driver.wait(), 0);
        EXPECT_LT(driver.peak_memory(), memory_bound) << mode;
    }

    fs::path outside = temp.path() / "outside";
};

TEST_P(PlantedEntries, AreNeitherWaitedOnNorReadNorWrittenThrough) {
    const bool at_state = std::string_view(GetParam().at) == "state.json";
    const auto outside_before = look_at(outside);

    // A planted state file is no state: the start shows the embedded page.
    ASSERT_NO_FATAL_FAILURE(
        expect_answers("start",
                       {at_state ? "started, active none" : "started, active aa",
                        at_state ? "shows embedded" : "shows ota", "ok {"},
                       start_bound));
    ASSERT_NO_FATAL_FAILURE(
        expect_answers("download", {"ok {", "begin", "ok null"}, command_bound));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ota / "state.json")));
    const auto saved = parse_ota_state(read_text(ota / "state.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pending_bundle_hash, "bb");
    EXPECT_FALSE(fs::exists(fs::symlink_status(ota / "state.json.tmp")))
        << "the save's temporary file became the state file";
    ASSERT_NO_FATAL_FAILURE(expect_answers("reset", {"begin", "ok null"}, command_bound));
    EXPECT_EQ(parse_ota_state(read_text(ota / "state.json")),
              (OtaState{.runtime_version = "8", .binary_version = "0.9.0"}));

    EXPECT_EQ(look_at(outside), outside_before) << "nothing outside the store changes";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlantedEntries,
    ::testing::Values(
        Planted{"pipe_at_the_state_file", "state.json", pipe_at},
        Planted{"device_at_the_state_file", "state.json", device_at, true},
        Planted{"link_to_a_pipe_at_the_state_file", "state.json", link_to_a_pipe},
        Planted{"link_to_a_device_at_the_state_file", "state.json", link_to_a_device},
        Planted{"link_to_another_users_state_at_the_state_file", "state.json",
                link_to_another_users_state},
        Planted{"sparse_gigabyte_at_the_state_file", "state.json", sparse_gigabyte},
        Planted{"pipe_at_the_temporary_file", "state.json.tmp", pipe_at},
        Planted{"device_at_the_temporary_file", "state.json.tmp", device_at, true},
        Planted{"link_to_a_pipe_at_the_temporary_file", "state.json.tmp", link_to_a_pipe},
        Planted{"link_to_a_device_at_the_temporary_file", "state.json.tmp", link_to_a_device},
        Planted{"link_to_another_users_state_at_the_temporary_file", "state.json.tmp",
                link_to_another_users_state},
        Planted{"sparse_gigabyte_at_the_temporary_file", "state.json.tmp", sparse_gigabyte}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::ota
