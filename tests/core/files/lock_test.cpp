// Locks between processes: a take in the moment a sweep holds its file.
#include "core/files/FILE_lock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using talvor_test::temp_dir;
using talvor_test::write_file;

namespace {

// A sweep that, holding the lock of the file it sweeps, waits until a take has found its own file
// held: the take runs in the sweep's moment whatever the scheduler does.
struct sweep_in_the_way {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool sweeping = false, found_held = false;

    static void on_sweep(const std::string&)
    {
        std::unique_lock<std::mutex> lock(mutex);
        sweeping = true;
        changed.notify_all();
        // Bounded only against a take that never looks: the test then fails on its result.
        changed.wait_for(lock, std::chrono::seconds(60), [] { return found_held; });
    }
    static void on_found_held(const std::string&)
    {
        std::lock_guard<std::mutex> lock(mutex);
        found_held = true;
        changed.notify_all();
    }
    static void wait_for_sweep()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return sweeping; });
    }

    sweep_in_the_way()
    {
        sweeping = found_held = false;
        FILE_set_lock_sweep_hook(&on_sweep);
        FILE_set_lock_found_held_hook(&on_found_held);
    }
    ~sweep_in_the_way()
    {
        FILE_set_lock_sweep_hook(nullptr);
        FILE_set_lock_found_held_hook(nullptr);
    }
};

}  // namespace

// A sweep holds each unheld lock file's lock for a moment before it deletes it. A take whose file
// the sweep holds then (one it has just made, or one a killed run left) is not refused: nobody
// works with that file, and the take gets the file that the path names once the sweep is done. A
// file that another holds stays refused, also while a sweep in its folder holds another file.
TEST(file_lock, a_take_in_the_moment_a_sweep_holds_its_file_is_not_refused)
{
    const struct {
        const char* what;
        bool held_by_another;
        FILE_lock_result wanted;
    } cases[] = {{"nobody else holds it", false, FILE_lock_result::taken},
                 {"another holds it", true, FILE_lock_result::busy}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir locks;
        const std::string mine = locks.file("mine.lock"), swept = c.held_by_another ? locks.file("left.lock") : mine;
        write_file(swept, "");
        FILE_lock other;
        if (c.held_by_another) {
            ASSERT_EQ(other.take(mine, false, true), FILE_lock_result::taken);
        }
        const sweep_in_the_way hooks;
        std::atomic<bool> removed{false};
        std::thread sweep([&] { removed = FILE_lock::remove_if_unheld(swept); });
        sweep_in_the_way::wait_for_sweep();
        FILE_lock lock;
        const FILE_lock_result result = lock.take(mine, false, true);
        sweep.join();
        EXPECT_EQ(result, c.wanted);
        EXPECT_TRUE(removed) << "the sweep deleted the file it held";
        EXPECT_TRUE(sweep_in_the_way::found_held) << "the take came while the sweep held its file";
        if (c.wanted == FILE_lock_result::taken) {
            // The lock is on the file that later takers open.
            FILE_lock later;
            EXPECT_EQ(later.take(mine, false, true), FILE_lock_result::busy);
        }
        lock.release();
        other.release();
        EXPECT_TRUE(fs::is_empty(locks.path()));
    }
}
