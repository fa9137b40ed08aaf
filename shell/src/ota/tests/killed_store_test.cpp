// The bundle store killed with SIGKILL at random instants of a download, an activation and a
// reset, with a bundle of the real page and one of 2,000 files: after each kill the next
// start answers and shows the previous bundle, the new one or the embedded page, every
// bundle its state names is whole, and nothing else is left in the store.
//
// The instants are drawn over the time the operation takes on this machine, measured by a
// run of it that is not killed first. A download changes the store only when it puts its
// bundle in place, so one row draws its instants over that last step alone.
#include "shell/src/ota/tests/driver_process.hpp"
#include "shell/src/ota/tests/update_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace zuvo::ota {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;

Files read_tree(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).generic_string()] = read_text(entry.path());
        }
    }
    return files;
}

// The previous and the new bundle of one kind.
struct Bundles {
    Files previous;
    Files next;
};

Bundles real_page() {
    Bundles bundles;
#ifdef ZUVO_UI_DIST_DIR
    if (fs::exists(fs::path(ZUVO_UI_DIST_DIR) / "index.html")) {
        bundles.next = read_tree(ZUVO_UI_DIST_DIR);
    }
#endif
    // The previous version differs in its page and its largest file.
    bundles.previous = bundles.next;
    if (!bundles.previous.empty()) {
        bundles.previous["index.html"] += "<!-- previous -->";
        auto largest = std::ranges::max_element(
            bundles.previous, {}, [](const auto& file) { return file.second.size(); });
        largest->second += "\n// previous\n";
    }
    return bundles;
}

Bundles two_thousand_files() {
    Bundles bundles;
    bundles.previous["index.html"] = "<html>previous</html>";
    bundles.next["index.html"] = "<html>new</html>";
    for (int i = 1; i < 2000; ++i) {
        const auto path = fmt::format("assets/{:02}/file{:04}.js", i % 20, i);
        bundles.previous[path] = fmt::format("previous({}); // {:x<400}", i, "");
        bundles.next[path] = fmt::format("next({}); // {:x<400}", i, "");
    }
    return bundles;
}

const std::string previous_hash = "aaaa0001";
const std::string next_hash = "bbbb0002";

enum class Phase {
    // A download whose files come from the server (or from the active bundle).
    download_files_come,
    // A download of the bundle already pending, all its files at hand: instants drawn over
    // the step that puts it in place.
    download_put_in_place,
    activate,
    reset,
};

struct KillRow {
    const char* name;
    Phase phase;
    Bundles (*bundles)();
    int kills;
    friend std::ostream& operator<<(std::ostream& out, const KillRow& row) {
        return out << row.name;
    }
};

class KilledStore : public UpdateFixture, public ::testing::WithParamInterface<KillRow> {
  protected:
    void SetUp() override {
        bundles_ = GetParam().bundles();
        if (bundles_.next.empty()) {
            GTEST_SKIP() << "this build has no exported page";
        }
        published_ = Bundle{.version = "2.0.0",
                            .bundle_hash = next_hash,
                            .assets_url = "bundles/" + next_hash,
                            .files = {}};
        for (const auto& [path, bytes] : bundles_.next) {
            published_.files.push_back({path, bytes});
        }
        server.publish(published_);
    }

    fs::path data_of(int run) const { return temp.path() / fmt::format("run{}", run) / "data"; }

    static void write_bundle(const fs::path& folder, const Files& files) {
        for (const auto& [path, bytes] : files) {
            write_text(folder / path, bytes);
        }
    }

    // The store as the operation meets it: the previous bundle active, and, but for a
    // download that fetches its files, the new one downloaded and pending.
    void arrange(const fs::path& data) const {
        const auto store = data / "ota";
        const bool pending = GetParam().phase != Phase::download_files_come;
        write_bundle(store / "bundles" / previous_hash, bundles_.previous);
        if (pending) {
            write_bundle(store / "bundles" / next_hash, bundles_.next);
        }
        const OtaState state{.active_bundle_hash = previous_hash,
                             .pending_bundle_hash =
                                 pending ? std::optional(next_hash) : std::nullopt,
                             .active_version = "1.0.0",
                             .pending_version = pending ? std::optional("2.0.0") : std::nullopt,
                             .runtime_version = "8",
                             .binary_version = "0.9.0"};
        write_text(store / "state.json", ota_state_to_json(state));
    }

    const char* mode() const {
        switch (GetParam().phase) {
        case Phase::download_files_come:
        case Phase::download_put_in_place:
            return "download";
        case Phase::activate:
            return "activate";
        case Phase::reset:
            return "reset";
        }
        return "";
    }

    // Waits for the moment the instants are drawn from: the operation's begin, or, for
    // the step that puts a download in place, its staging folder holding every file.
    bool wait_for_the_moment(DriverProcess& driver, const fs::path& data) const {
        if (!driver.line_starting("begin")) {
            return false;
        }
        if (GetParam().phase != Phase::download_put_in_place) {
            return true;
        }
        const auto bundles = data / "ota" / "bundles";
        const auto last = bundles / (".downloading-" + next_hash) / published_.files.back().path;
        // A busy machine may not look in the few milliseconds the last file stands in the
        // staging folder: the new copy in the final folder's place tells the step is under way.
        const auto earlier_copy = folder_id(bundles / next_hash);
        const auto until = Clock::now() + 60s;
        while (!fs::exists(last) && folder_id(bundles / next_hash) == earlier_copy) {
            if (Clock::now() > until) {
                return false;
            }
            // Polled closely: the step that follows takes milliseconds.
            std::this_thread::yield();
        }
        return true;
    }

    static ino_t folder_id(const fs::path& folder) {
        struct stat info {};
        return ::stat(folder.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // How long the operation takes from that moment when nothing kills it: the shorter of
    // two runs, as the first one meets cold caches.
    Clock::duration measure() { return std::min(measure_one(-1), measure_one(0)); }

    Clock::duration measure_one(int run) {
        const auto data = data_of(run);
        arrange(data);
        DriverProcess driver(data, server, mode());
        EXPECT_TRUE(wait_for_the_moment(driver, data));
        const auto from = Clock::now();
        EXPECT_EQ(driver.line(), "ok null") << "the operation did not succeed";
        const auto took = Clock::now() - from;
        driver.wait();
        fs::remove_all(data.parent_path());
        return took;
    }

    // The start after a kill: it answers, and shows what its state names, each bundle named
    // whole. Answers which page it shows.
    std::string next_start(const fs::path& data) {
        DriverProcess driver(data, server, "start");
        const auto shows = driver.line_starting("shows ");
        const auto status = driver.line();
        EXPECT_EQ(driver.wait(), 0);
        if (!shows || !status || !status->starts_with("ok {")) {
            ADD_FAILURE() << "the next start did not answer";
            return "no answer";
        }
        const auto store = data / "ota";
        const auto state = parse_ota_state(read_text(store / "state.json")).value_or(OtaState{});
        std::set<std::string> named;
        for (const auto& hash : {state.active_bundle_hash, state.pending_bundle_hash}) {
            if (!hash) {
                continue;
            }
            named.insert(*hash);
            const auto& files = *hash == previous_hash ? bundles_.previous : bundles_.next;
            EXPECT_TRUE(*hash == previous_hash || *hash == next_hash) << *hash;
            const auto held = read_tree(store / "bundles" / *hash);
            EXPECT_EQ(held.size(), files.size()) << "bundle " << *hash << " is not whole";
            EXPECT_TRUE(held == files) << "bundle " << *hash << " is not as it was made";
        }
        std::set<std::string> entries;
        if (fs::exists(store / "bundles")) {
            for (const auto& entry : fs::directory_iterator(store / "bundles")) {
                entries.insert(entry.path().filename().string());
            }
        }
        EXPECT_EQ(entries, named) << "the start leaves only the bundles its state names";
        if (!state.active_bundle_hash) {
            EXPECT_EQ(*shows, "shows embedded");
            return "embedded";
        }
        EXPECT_EQ(*shows, "shows ota");
        return *state.active_bundle_hash == previous_hash ? "previous" : "new";
    }

    Bundles bundles_;
    Bundle published_;
};

TEST_P(KilledStore, TheNextStartShowsAWholeBundleOrTheEmbeddedPage) {
    const auto took = measure();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> instant(
        0, std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    std::map<std::string, int> shown;
    int ended_first = 0;
    for (int run = 1; run <= GetParam().kills; ++run) {
        const auto data = data_of(run);
        arrange(data);
        const auto delay = std::chrono::microseconds(instant(random));
        {
            DriverProcess driver(data, server, mode());
            ASSERT_TRUE(wait_for_the_moment(driver, data));
            std::this_thread::sleep_for(delay);
            // Once in a while the operation is quicker than measured and has ended.
            if (!driver.kill()) {
                ++ended_first;
            }
        }
        const auto page = next_start(data);
        ++shown[page];
        if (HasFailure()) {
            FAIL() << "killed " << delay.count() << " us into " << GetParam().name << " ("
                   << std::chrono::duration_cast<std::chrono::microseconds>(took).count()
                   << " us in all), run " << run;
        }
        fs::remove_all(data.parent_path());
    }
    std::printf("%s: %d kills over %.1f ms (%d after the end); the next start showed",
                GetParam().name, GetParam().kills,
                std::chrono::duration<double, std::milli>(took).count(), ended_first);
    for (const auto& [page, count] : shown) {
        std::printf(" the %s page %d times,", page.c_str(), count);
    }
    std::printf(" each whole\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KilledStore,
    ::testing::Values(
        KillRow{"download_of_the_real_page", Phase::download_files_come, real_page, 6},
        KillRow{"download_of_2000_files", Phase::download_files_come, two_thousand_files, 2},
        KillRow{"download_putting_the_real_page_in_place", Phase::download_put_in_place, real_page,
                40},
        KillRow{"download_putting_2000_files_in_place", Phase::download_put_in_place,
                two_thousand_files, 6},
        KillRow{"activation_of_the_real_page", Phase::activate, real_page, 20},
        KillRow{"activation_of_2000_files", Phase::activate, two_thousand_files, 8},
        KillRow{"reset_of_the_real_page", Phase::reset, real_page, 20},
        KillRow{"reset_of_2000_files", Phase::reset, two_thousand_files, 8}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuvo::ota
