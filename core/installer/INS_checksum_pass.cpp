#include "core/installer/INS_checksum_pass.h"
#include "core/installer/INS_engine_state.h"

#include "core/files/FILE_ops.h"
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "core/installer/INS_tiles.h"
#include "core/installer/UTL_installer_directory.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int k_queue_slots = 128;
// The requests and the results hold a whole frame's worth of work, so the stages never wait for
// the main thread's next poll: the frame rate bounds how often progress is shown, not the speed.
constexpr int k_max_frame_slots = 65536;

struct checksum_pass {
    std::unique_ptr<UTL_fifo<ins_checksum_req*>> requests;
    std::unique_ptr<UTL_fifo<ins_checksum_data*>> data;
    std::unique_ptr<UTL_fifo<ins_checksum_result*>> results;
    std::unique_ptr<ins_checksum_reader> reader;
    std::unique_ptr<ins_checksum_calc> calc;
    int issued = 0;
    int received = 0;
};

// The one pass at a time, and the last error a poll met with its message.
struct checksum_state {
    checksum_pass pass;
    UTL_err_code last_error = 0;
    std::string last_message;
};
checksum_state s_checksum;

void start_pass(INS_engine_state& state, int entries)
{
    const int frame_slots = std::clamp(entries, k_queue_slots, k_max_frame_slots);
    s_checksum.pass.requests = std::make_unique<UTL_fifo<ins_checksum_req*>>(frame_slots);
    s_checksum.pass.data = std::make_unique<UTL_fifo<ins_checksum_data*>>(k_queue_slots);
    s_checksum.pass.results = std::make_unique<UTL_fifo<ins_checksum_result*>>(frame_slots);
    s_checksum.pass.reader = std::make_unique<ins_checksum_reader>(state, s_checksum.pass.requests.get(),
                                                                   s_checksum.pass.data.get());
    s_checksum.pass.calc = std::make_unique<ins_checksum_calc>(state, s_checksum.pass.data.get(),
                                                               s_checksum.pass.results.get());
    s_checksum.pass.issued = 0;
    s_checksum.pass.received = 0;
    s_checksum.last_error = 0;
    s_checksum.last_message.clear();
}

// Nothing is installed yet: no folder, or an empty one (made for the installation ahead of
// it). A folder that cannot be listed is not taken for an empty one: the pass reads it and
// reports what fails.
bool nothing_installed(const std::string& folder)
{
    if (!FILE_is_directory(folder)) return true;
    std::vector<std::string> names;
    std::vector<int> kinds;
    return FILE_get_directory(folder, FILE_LIST_ALL, names, kinds) == 0 && names.empty();
}

// Upstream first: every request has come back, so no stage waits on a full output queue.
void end_pass()
{
    s_checksum.pass.reader.reset();
    s_checksum.pass.calc.reset();
    s_checksum.pass.requests.reset();
    s_checksum.pass.data.reset();
    s_checksum.pass.results.reset();
}

}  // namespace

INS_poll_result INS_poll_checksum_pass(INS_engine_state& state, int& cursor, int exists_only, float& progress)
{
    UTL_installer_directory& dir = state.m_directory;
    const int entries = static_cast<int>(dir.entry_count());

    if (!s_checksum.pass.reader && nothing_installed(state.look_folder())) {
        // Every file is missing: no reader needs to start.
        for (int i = 0; i < entries; ++i) {
            UTL_installer_file& file = dir.current(static_cast<std::size_t>(i));
            file.m_present_checksum = "NONE";
            file.m_up_to_date = file.m_wanted_checksum == "NONE" ? 1 : 0;
        }
        cursor = entries;
        progress = entries ? 1.0f : 0.0f;
        state.m_scan_outdated = false;
        return INS_POLL_DONE;
    }

    if (!s_checksum.pass.reader) start_pass(state, entries);

    while (cursor < entries) {
        if (!INS_passes_file_filter(state, dir.current(static_cast<std::size_t>(cursor)))) {
            ++cursor;
            continue;
        }
        auto* request = new ins_checksum_req{cursor, exists_only};
        if (!s_checksum.pass.requests->push(request, 0)) {
            delete request;
            break;
        }
        ++s_checksum.pass.issued;
        ++cursor;
    }
    progress = entries ? static_cast<float>(cursor) / static_cast<float>(entries) : 0.0f;

    ins_checksum_result* result = nullptr;
    while (s_checksum.pass.results->pop(0, result)) {
        std::unique_ptr<ins_checksum_result> owned(result);
        ++s_checksum.pass.received;
        INS_log_error(owned->error);
        if (owned->error.code != 0) {
            // Keep the first failure: a caller that polls on after 2 must still see its cause.
            if (s_checksum.last_error == 0) {
                s_checksum.last_error = owned->error.code;
                s_checksum.last_message = owned->error.message;
            }
            return INS_POLL_FAILED;
        }
    }

    if (cursor >= entries && s_checksum.pass.received == s_checksum.pass.issued) {
        end_pass();
        state.m_scan_outdated = false;
        return INS_POLL_DONE;
    }
    return INS_POLL_BUSY;
}

std::string INS_checksum_error_text(UTL_err_code code, const std::string& path)
{
    const std::string text = FILE_get_error_text(code);
    return path.empty() ? text : text + " (" + FILE_unreachable_part(path) + ")";
}

UTL_err_code INS_get_checksum_error(std::string& out_message)
{
    out_message = s_checksum.last_message;
    return s_checksum.last_error;
}

bool INS_cancel_checksum_pass()
{
    if (!s_checksum.pass.reader) return true;
    // What is still queued comes back cancelled instead of being read and hashed, so leaving the
    // step does not wait for hundreds of files.
    s_checksum.pass.reader->abort();
    s_checksum.pass.calc->abort();
    while (s_checksum.pass.received < s_checksum.pass.issued) {
        ins_checksum_result* result = nullptr;
        if (!s_checksum.pass.results->pop(-1, result)) continue;
        INS_log_error(result->error);
        delete result;
        ++s_checksum.pass.received;
    }
    end_pass();
    return true;
}
