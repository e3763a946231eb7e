#include "app/Installer-f/ins_tasks/INS_file_syncer.h"

#include "core/files/FILE_ops.h"
#include "core/installer/UTL_installer_directory.h"
#include "core/types/UTL_product.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <unistd.h>
#include <utility>

namespace {
std::atomic<std::size_t> s_max_single_syncs{ins_file_syncer::k_max_single_syncs};
}  // namespace

std::size_t ins_file_syncer::max_single_syncs() { return s_max_single_syncs.load(); }
std::size_t ins_file_syncer::set_max_single_syncs(std::size_t count) { return s_max_single_syncs.exchange(count); }

ins_file_syncer::ins_file_syncer(int threads, FILE_root root)
    : m_threads(threads), m_max_single_syncs(max_single_syncs()), m_root(std::move(root))
{
    start(m_threads);
}

void ins_file_syncer::start(int threads)
{
    for (int i = 0; i < threads; ++i) {
        UTL_thread_handle handle;
        std::uint32_t id = 0;
        UTL_create_thread(&worker_main, this, &handle, &id, nullptr);
        if (handle) m_workers.push_back(handle);
    }
}

ins_file_syncer::~ins_file_syncer()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.clear();
    }
    stop();
}

std::uintptr_t ins_file_syncer::worker_main(void* self)
{
    static_cast<ins_file_syncer*>(self)->run();
    return 0;
}

void ins_file_syncer::push(job j)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_jobs.push_back(std::move(j));
    }
    m_ready.notify_one();
}

void ins_file_syncer::add(std::string path)
{
    bool sync = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Up to the count each file is synced now; past it the end syncs the whole file system, and
        // until then a wait for the data is enough.
        sync = ++m_added <= m_max_single_syncs;
    }
    push({std::move(path), sync, false});
}

void ins_file_syncer::run()
{
    for (;;) {
        job j;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_ready.wait(hold, [this] { return !m_jobs.empty(); });
            j = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (j.end) return;
        run_job(j);
    }
}

void ins_file_syncer::run_job(const job& j)
{
    // Something gone by now (an emptied folder removed) has nothing left to sync; a file or
    // folder that cannot be opened or synced fails the install.
    int failed = 0;
    errno = 0;
    std::string relative;
    const bool below = m_root.given() && (j.path == m_root.folder() || m_root.holds(j.path, &relative));
    // A folder is synced where it leads: one inside that the user moved elsewhere and linked in
    // its place is followed, as the writes into it were.
    const bool folder = !j.path.empty() && j.path.back() == '/';
    if (!relative.empty() && relative.back() == '/') relative.pop_back();
    const int fd = !below   ? FILE_open(j.path, O_RDONLY | O_CLOEXEC)
                   : folder ? m_root.open_folder(relative)
                            : m_root.open_file(relative, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) return;
        failed = errno ? errno : EIO;
    } else {
        if (!j.sync) FILE_wait_writeback(fd);
        else if (FILE_fsync(fd) != 0) failed = errno ? errno : EIO;
        ::close(fd);
    }
    if (!failed) return;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_error) {
        m_error = UTL_err_from_errno(failed);
        m_error_path = j.path;
    }
}

void ins_file_syncer::stop()
{
    for (std::size_t i = 0; i < m_workers.size(); ++i) push({{}, false, true});
    for (UTL_thread_handle& worker : m_workers) UTL_join_thread(worker);
    m_workers.clear();
    // Without a worker (none would start) what is queued is still owed: it runs here.
    std::deque<job> left;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        left.swap(m_jobs);
    }
    for (const job& j : left)
        if (!j.end) run_job(j);
}

UTL_err_code ins_file_syncer::finish(const std::vector<std::string>& folders, const std::string& root,
                                     std::string& out_path)
{
    bool whole_file_system = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        whole_file_system = m_added > m_max_single_syncs;
    }
    if (whole_file_system) {
        // The sync of the file system covers whatever is still queued; a file that failed its
        // own sync before has failed the install, whatever the file system's sync says now.
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_jobs.clear();
        }
        stop();
        if (m_error) {
            out_path = m_error_path;
            return m_error;
        }
        out_path = root;
        // The file system of the folder the run holds, whatever its path leads to now.
        if (m_root.given() && m_root.folder() == root) {
            const FILE_fd held(m_root.open_folder(""));
            if (held.get() < 0) return UTL_err_from_errno_readable(errno ? errno : EIO);
            return FILE_sync_file_system_at(held.get(), root);
        }
        return FILE_sync_file_system(root);
    }
    // What the workers have not synced yet is still queued, a second add of a file written again
    // included; a sync a worker runs now ends before stop() returns. Every file before its
    // folders: a folder synced first could name a file whose data is not yet on disk.
    stop();
    if (!m_error && !folders.empty()) {
        start(std::min<int>(m_threads, static_cast<int>(folders.size())));
        for (const std::string& folder : folders) push({folder, true, false});
        stop();
    }
    out_path = m_error_path;
    return m_error;
}

std::vector<std::string> INS_folders_changed_by_install(const UTL_installer_directory& dir, const std::string& root)
{
    std::set<std::string> folders;
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    // Each folder between a path and the root; the set stops the climb at a known one.
    auto add_folders_of = [&](std::string path) {
        if (!path.empty() && path.back() == '/') path += '.';
        for (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0; slash = path.rfind('/')) {
            path.resize(slash);
            if (!folders.insert(base + path + "/").second) break;
        }
    };
    for (std::size_t i = 0; i < dir.entry_count(); ++i) {
        const UTL_installer_file& file = dir.current(i);
        if (file.m_transfer || file.m_delete) add_folders_of(file.m_path);
    }
    // The product's own folders, which the install makes beside the files.
    const sim_product_info& product = sim_product_info::get();
    for (const std::string* sub :
         {&product.m_output_folder, &product.m_flight_plans_folder, &product.m_logbooks_folder,
          &product.m_replays_folder, &product.m_situations_folder, &product.m_preferences_folder})
        add_folders_of(*sub);
    if (!base.empty()) {
        folders.insert(base);
        const std::string trimmed = base.substr(0, base.size() - 1);
        const std::size_t slash = trimmed.rfind('/');
        if (slash != std::string::npos) folders.insert(trimmed.substr(0, slash + 1));
    }
    return {folders.begin(), folders.end()};
}
