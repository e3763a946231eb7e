#pragma once
// Makes the files an install wrote durable while the install goes on. The writer hands over each
// file it has put in place; worker threads sync each one meanwhile, so that at the end only the
// files handed over last are left. finish() then syncs those and the folders that name them, each
// on its own (a sync of the whole file system would also wait for whatever other programs have
// written to it).
#include "core/files/FILE_root.h"
#include "core/thread/UTL_thread.h"
#include "core/types/UTL_err.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class UTL_installer_directory;

class ins_file_syncer {
public:
    // Syncs of one journal wait together for one commit: several at once cost about as much as one.
    static constexpr int k_threads = 4;
    // threads: the workers to start; with none (or none that would start) every sync runs in
    // finish() on the calling thread. root: the installation folder as the run holds it; a path
    // below it is opened through it, never through a link, any other by its path.
    explicit ins_file_syncer(int threads = k_threads, FILE_root root = {});
    // Stops the workers; files still queued are left to the system.
    ~ins_file_syncer();
    ins_file_syncer(const ins_file_syncer&) = delete;
    ins_file_syncer& operator=(const ins_file_syncer&) = delete;

    // A file that is in place under its final name (any thread).
    void add(std::string path);
    // Syncs every file added that no worker has synced yet, then every folder of folders (full
    // paths), several at once, and stops the workers. 0, or the first failure's code with its path
    // in out_path. Call once, after the last add. Past max_single_syncs() files, one sync of root's
    // whole file system costs less than a sync per file (each is a few calls however little it has
    // left to do): the files after that many are only waited for while the install goes on. A
    // failure a worker met before stays the result either way.
    [[nodiscard]] UTL_err_code finish(const std::vector<std::string>& folders, const std::string& root,
                                      std::string& out_path);
    static constexpr std::size_t k_max_single_syncs = 4096;
    static std::size_t max_single_syncs();
    // For tests, which reach the whole-file-system sync with a few files; returns the previous count.
    static std::size_t set_max_single_syncs(std::size_t count);

private:
    struct job {
        std::string path;
        bool sync = false;  // a sync, not only a wait for the data
        bool end = false;
    };
    static std::uintptr_t worker_main(void* self);
    void start(int threads);
    void run();
    void run_job(const job& j);
    void push(job j);
    void stop();

    const int m_threads;
    const std::size_t m_max_single_syncs;
    const FILE_root m_root;

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<job> m_jobs;
    std::size_t m_added = 0;
    std::vector<UTL_thread_handle> m_workers;
    UTL_err_code m_error = 0;
    std::string m_error_path;
};

// The folders whose entries an install of the directory changed: the folder of every file it
// transfers or deletes and every folder above it up to the installation folder root (ending in
// '/'), and root's own parent, which holds a new installation's folder.
std::vector<std::string> INS_folders_changed_by_install(const UTL_installer_directory& dir, const std::string& root);
