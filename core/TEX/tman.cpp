// Sections: checks and tables; lookups; creation; release and collection; start-up.
#include "core/TEX/tman.h"

#include "core/files/FILE_paths.h"
#include "core/thread/UTL_clock.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_product.h"
#include "translation/TRN_translate.h"

#include <cstdio>
#include <cstring>

// ---- Checks and tables -----------------------------------------------------------------------

namespace {

// What the layers above lend the manager: the anti-aliased line maker and the loading report.
struct manager_hooks {
    // Called once by each init, so a maker set after init has run draws nothing until init runs
    // again.
    tman_class::aa_lines_maker aa_lines = nullptr;
    tman_class::loading_progress_fn loading = nullptr;
};
// Shared by the whole process, not held per manager, and read without a lock, so set the hooks
// before other threads load textures.
manager_hooks s_hooks;

void report_value(const char* text, const std::string& name, double value)
{
    char buf[64];
    // The double lets one helper print any int the checks pass in; with no decimals, 370 comes out
    // as "370".
    std::snprintf(buf, sizeof buf, "%1.0f", value);
    MACIBM_alert(text, name, "value:", buf, 5, "core/TEX/tman", __LINE__);
}

}  // namespace

void tman_class::set_aa_lines_maker(aa_lines_maker maker) { s_hooks.aa_lines = maker; }
void tman_class::set_loading_progress(loading_progress_fn fn) { s_hooks.loading = fn; }

bool TEX_is_scratch_name(const std::string& name)
{
    // The prefix is 13 characters long, so the size test lets through exactly the names that can
    // hold it. "scratch_array-blank_gray" passes, since whatever follows the prefix is ignored.
    return name.size() > 12 && name.compare(0, 13, "scratch_array") == 0;
}

void tman_check_load_time(int load_time, const std::string& name)
{
    // Only reports: the load goes on with the value as given.
    if (load_time > 2) report_value("Trying to create an invalid texture load_time!", name, load_time);
}

void tman_check_manual_ref(int ref, const std::string& name)
{
    // The cast folds two tests into one: a negative ref such as -1 becomes 4294967295 and is
    // caught by the upper bound. This only reports; load_file_at_ref and create_at_ref turn
    // negative refs away themselves.
    if (static_cast<unsigned>(ref) > static_cast<unsigned>(TEX_first_dynamic_ref))
        report_value("Trying to bind too low or high a manual_ref!", name, ref);
}

const unsigned char* TEX_dither_bytes()
{
    struct table {
        unsigned char v[64];
    };
    // Filled by the lambda on the first call only; the language makes that safe when several
    // threads arrive at once. The returned pointer stays valid until the process ends.
    static const table k_table = [] {
        static const int k_bayer[64] = {0,  48, 12, 60, 3,  51, 15, 63, 32, 16, 44, 28, 35, 19, 47, 31,
                                        8,  56, 4,  52, 11, 59, 7,  55, 40, 24, 36, 20, 43, 27, 39, 23,
                                        2,  50, 14, 62, 1,  49, 13, 61, 34, 18, 46, 30, 33, 17, 45, 29,
                                        10, 58, 6,  54, 9,  57, 5,  53, 42, 26, 38, 22, 41, 25, 37, 21};
        table t{};
        // Stretches the ranks 0..63 over 0..255, rounding down: 1 gives 4, 48 gives 12240 / 63 =
        // 194, and 63 gives exactly 255.
        for (int i = 0; i < 64; ++i) t.v[i] = static_cast<unsigned char>(k_bayer[i] * 255 / 63);
        return t;
    }();
    return k_table.v;
}

tman_class& TEX_manager()
{
    static tman_class manager;
    return manager;
}

tman_class::~tman_class()
{
    // Objects stay alive: other static destructors may still use theirs. They stay reachable, so
    // a leak checker at exit does not count them.
    m_shutting_down = true;
    // Allocated with new and never deleted, so no destructor empties this list at exit.
    static auto* kept = new std::vector<std::unique_ptr<TEX_obj>>();
    for (auto& slot : m_slots)
        if (slot) kept->push_back(std::move(slot));
}

float tman_class::resolution_factor() const { return TEX_resolution_factor(TEX_resolution_level()); }

// ---- Lookups ---------------------------------------------------------------------------------

TEX_obj* tman_class::lookup(int ref)
{
    // The lock covers the table read only. The returned pointer is not counted as a use, so it is
    // good only until the object is released, unloaded or collected.
    std::lock_guard lock(m_lock);
    if (ref < 0 || static_cast<std::size_t>(ref) >= m_slots.size()) return nullptr;
    return m_slots[ref].get();
}

void tman_class::bind(int ref, int unit)
{
    TEX_obj* obj = lookup(ref);
    // A ref out of range and an empty slot look the same here. Either way the unit keeps whatever
    // was bound to it before.
    if (!obj) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "ref=%6.0f", static_cast<double>(ref));
        MACIBM_alert("Null texture - how?", "", buf, "", 5, "core/TEX/tman", __LINE__);
        return;
    }
    obj->bind(unit);
}

float tman_class::width(int ref)
{
    TEX_obj* obj = lookup(ref);
    // An empty slot gives 0, so a caller that divides by the size must test it first.
    return obj ? static_cast<float>(obj->m_uploaded_width) : 0.0f;
}

float tman_class::height(int ref)
{
    TEX_obj* obj = lookup(ref);
    return obj ? static_cast<float>(obj->m_uploaded_height) : 0.0f;
}

bool tman_class::is_ready(int ref)
{
    TEX_obj* obj = lookup(ref);
    return obj && obj->m_ready.load();
}

std::size_t tman_class::slot_count()
{
    std::lock_guard lock(m_lock);
    // Counts empty slots too: once one dynamic texture exists the answer is at least 371, however
    // few slots are filled.
    return m_slots.size();
}

std::size_t tman_class::path_count()
{
    std::lock_guard lock(m_lock);
    // Only get_by_path adds entries, so textures at chosen refs and those from create_dynamic are
    // not counted.
    return m_paths.size();
}

// ---- Creation --------------------------------------------------------------------------------

void tman_class::grow_to(std::size_t count)
{
    // Never shrinks. Growing may move the unique_ptrs but not the objects they own, so TEX_obj
    // pointers already handed out stay good.
    if (m_slots.size() < count) m_slots.resize(count);
}

int tman_class::first_free_dynamic()
{
    // Takes the lowest empty slot, so refs of deleted textures are used again. The caller must
    // fill the slot before leaving the lock, or the next caller is given the same ref.
    for (std::size_t i = TEX_first_dynamic_ref; i < m_slots.size(); ++i)
        if (!m_slots[i]) return static_cast<int>(i);
    // With no gap the new ref goes at the end, but not below 370: a table of 9 slots gives 370 and
    // grows to 371, a full table of 400 gives 400.
    const int ref = static_cast<int>(std::max<std::size_t>(m_slots.size(), TEX_first_dynamic_ref));
    grow_to(static_cast<std::size_t>(ref) + 1);
    return ref;
}

int tman_class::load_bitmap(int missing_policy, int ref, std::uint32_t format, int load_time, const std::string& name)
{
    if (name.empty()) return 0;
    const double now = static_cast<double>(UTL_usec_now()) / 1e6;
    // The first named bitmap sets the zero point; a negative value means none has been loaded yet.
    if (m_first_bitmap_time < 0) m_first_bitmap_time = now;
    const double t = now - m_first_bitmap_time;
    // Reports only when more than a second has passed between the starts of two loads: after one
    // at 3.0 s, a load at 4.5 s is shown and one at 3.8 s is not. The very first load has t = 0
    // and stays silent.
    if (t > m_last_bitmap_time + 1 && load_time == 2 && !TEX_is_scratch_name(name) && ref != 4 && ref != 324 &&
        !(ref >= 327 && ref <= 342) && s_hooks.loading)
        s_hooks.loading(TRN_translate("Loading bitmap ") + name + ".");
    // Updated whether or not anything was shown, so a run of quick loads stays silent however long
    // it lasts.
    m_last_bitmap_time = t;

    tman_check_load_time(load_time, name);
    tman_check_manual_ref(ref, name);
    // Scratch names read no file: the pixels come from the shared scratch block and the size from
    // m_scratch_width and m_scratch_height, so both must be set before the call, as init does.
    if (TEX_is_scratch_name(name))
        return create_at_ref(ref, format, TEX_scratch_block(), m_scratch_width, m_scratch_height, 1, 0, name);
    return load_file_at_ref(missing_policy, ref, format, name, 1);
}

int tman_class::load_file_at_ref(int missing_policy, int ref, std::uint32_t format, const std::string& name, int depth)
{
    if (name.empty() || ref < 0) return 0;
    TEX_obj* obj;
    {
        std::lock_guard lock(m_lock);
        grow_to(static_cast<std::size_t>(ref) + 1);
        // An object already in the slot is pointed at the new file instead of being replaced, so
        // pointers to it stay good. format and depth count only when the object is new.
        if (m_slots[ref]) m_slots[ref]->set_file(name, missing_policy);
        else m_slots[ref] = std::make_unique<TEX_obj>(ref, 0, name, depth, format, missing_policy);
        obj = m_slots[ref].get();
    }
    return obj->load_and_upload() ? ref : 0;
}

int tman_class::create_at_ref(int ref, std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
                              int has_mipmaps, const std::string& name)
{
    if (ref < 0) return 0;
    TEX_obj* obj;
    {
        std::lock_guard lock(m_lock);
        grow_to(static_cast<std::size_t>(ref) + 1);
        // As in load_file_at_ref, an existing object is kept; it receives the pixels and sizes,
        // while format, has_mipmaps and name serve only a new one.
        if (m_slots[ref]) m_slots[ref]->set_memory_image(pixels, width, height, depth);
        else m_slots[ref] = std::make_unique<TEX_obj>(ref, 0, format, pixels, width, height, depth, has_mipmaps, name);
        obj = m_slots[ref].get();
    }
    if (!obj->load_and_upload()) return 0;
    // Ref 4 is the fallback texture, so its GL name is passed on again after each successful load
    // into that slot.
    if (ref == 4) TEX_set_fallback_name(obj->m_gl_name.load());
    return ref;
}

TEX_obj* tman_class::create_dynamic(std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
                                    int has_mipmaps, const std::string& name)
{
    TEX_obj* obj;
    {
        std::lock_guard lock(m_lock);
        const int ref = first_free_dynamic();
        // The name is not entered in m_paths, so two calls with the same name make two separate
        // textures.
        m_slots[ref] = std::make_unique<TEX_obj>(ref, 0, format, pixels, width, height, depth, has_mipmaps, name);
        obj = m_slots[ref].get();
    }
    // The result is dropped: the caller gets the object even when the load fails and must look at
    // its ready flag.
    obj->load_and_upload();
    return obj;
}

TEX_obj* tman_class::get_by_path(int missing_policy, std::uint32_t format, int, const std::string& path, int depth)
{
    if (path.empty()) return nullptr;
    std::string clean = path;
    // The cleaned path is the whole key. Later requests for it share the object as first made,
    // whatever format, depth or policy they pass.
    STR_remove_dot_dot(clean);
    TEX_obj* obj;
    {
        std::lock_guard lock(m_lock);
        const auto found = m_paths.find(clean);
        if (found != m_paths.end() && m_slots[found->second]) {
            obj = m_slots[found->second].get();
            // The use is added under the lock, which release and collect_garbage also take, so
            // neither can delete the object between the find and the count. The object may still
            // be loading on the thread that made it.
            obj->add_use();
            return obj;
        }
        const int ref = first_free_dynamic();
        // Entered before the load starts, so a second request for this path finds this object
        // instead of loading the file again. An entry whose slot is empty is overwritten here.
        m_paths[clean] = ref;
        m_slots[ref] = std::make_unique<TEX_obj>(ref, 0, clean, depth, format, missing_policy);
        obj = m_slots[ref].get();
    }
    obj->load_and_upload();
    return obj;
}

// ---- Release and collection ------------------------------------------------------------------

void tman_class::release(TEX_obj* obj, std::atomic<std::int32_t>& use_count)
{
    if (m_shutting_down || !obj) return;
    std::lock_guard lock(m_lock);
    // fetch_sub returns the count before the drop: 3 leaves 2 uses and returns here, 1 means the
    // last use is gone.
    if (use_count.fetch_sub(1) != 1) return;
    // Only the entry that points at this object leaves the map.
    const auto found = m_paths.find(obj->m_name);
    if (found != m_paths.end() && found->second == obj->m_ref) m_paths.erase(found);
    const int ref = obj->m_ref;
    // The object's destructor runs here with m_lock held, so it must not call a manager method
    // that takes the lock.
    if (ref >= 0 && static_cast<std::size_t>(ref) < m_slots.size() && m_slots[ref].get() == obj) m_slots[ref].reset();
}

void TEX_release_dynamic(TEX_obj* obj)
{
    if (obj) TEX_manager().release(obj, obj->m_use_count);
}

void tman_class::unload(int ref)
{
    // Dynamic textures are counted and may have other users, so this refuses them and only
    // reports.
    if (ref >= TEX_first_dynamic_ref) {
        TEX_obj* obj = lookup(ref);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%f", static_cast<double>(ref));
        MACIBM_alert("Error: dynamic textures should be released, not unloaded.", obj ? obj->m_name : "", buf, "", 5,
                     "core/TEX/tman", __LINE__);
        return;
    }
    // Declared outside the locked block so that the object is destroyed after the lock is left.
    // m_paths needs no change, since it holds only refs from 370 up.
    std::unique_ptr<TEX_obj> gone;
    {
        std::lock_guard lock(m_lock);
        if (ref < 0 || static_cast<std::size_t>(ref) >= m_slots.size() || !m_slots[ref]) return;
        gone = std::move(m_slots[ref]);
    }
}

void tman_class::collect_garbage()
{
    // Runs before the sweep, so any deletion the sweep itself queues waits for the next call.
    TEX_flush_deleted_textures();
    std::vector<std::unique_ptr<TEX_obj>> gone;
    {
        std::lock_guard lock(m_lock);
        // Starting at 370 keeps textures at chosen refs out of the sweep, even when nobody uses
        // them.
        for (std::size_t i = TEX_first_dynamic_ref; i < m_slots.size(); ++i) {
            if (!m_slots[i] || m_slots[i]->in_use()) continue;
            const auto found = m_paths.find(m_slots[i]->m_name);
            if (found != m_paths.end() && found->second == static_cast<int>(i)) m_paths.erase(found);
            // The slot is emptied but not removed, so the refs of later textures do not shift. The
            // path entry goes first because the name is read through this slot.
            gone.push_back(std::move(m_slots[i]));
        }
    }
}

void tman_class::reset_for_testing()
{
    std::vector<std::unique_ptr<TEX_obj>> gone;
    {
        std::lock_guard lock(m_lock);
        gone = std::move(m_slots);
        // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
        m_slots.clear();
        m_paths.clear();
        m_fallback = m_white = m_black = m_checkerboard = nullptr;
        m_first_bitmap_time = -1;
        m_last_bitmap_time = 0;
    }
    gone.clear();
    TEX_set_fallback_name(0);
}

// ---- Start-up --------------------------------------------------------------------------------

void tman_class::init()
{
    // Comes before any texture is made.
    TEX_create_deletion_queue();
    unsigned char* scratch = TEX_scratch_block();
    // Three bytes for each of the 2 x 2 pixels, all of the same value.
    std::memset(scratch, 130, 12);
    m_scratch_width = m_scratch_height = 2;
    // Loaded before the files so that the fallback name is already set when they load; the name's
    // prefix sends it through the scratch block.
    load_bitmap(0, 4, 0x1002801, 2, "scratch_array-blank_gray");

    // Joined to the file names as it stands, so the folder must end in a separator.
    const std::string folder = sim_product_info::get().m_texture_folder;
    load_bitmap(3, 1, 0x1002802, 2, folder + "black.png");
    load_bitmap(3, 2, 0x1002802, 2, folder + "black_opaque.png");
    load_bitmap(3, 3, 0x1002802, 2, folder + "white.png");
    load_bitmap(3, 5, 0x1002C02, 2, folder + "checkerboard.png");

    // load_file_at_ref leaves its object in the slot even when the file fails to load, so these
    // pointers are set either way.
    m_fallback = lookup(4);
    m_white = lookup(3);
    m_black = lookup(1);
    m_checkerboard = lookup(5);

    if (s_hooks.aa_lines) s_hooks.aa_lines(*this, 7);

    // One byte for each of 8 x 8 pixels. This overwrites the gray pixels, so it must follow the
    // load of ref 4.
    std::memcpy(scratch, TEX_dither_bytes(), 64);
    TEX_obj* dither;
    {
        std::lock_guard lock(m_lock);
        grow_to(9);
        if (m_slots[8]) m_slots[8]->set_memory_image(scratch, 8, 8, 1);
        else m_slots[8] = std::make_unique<TEX_obj>(8, 0, 0x1000503, scratch, 8, 8, 1, 0, "dither_4x4");
        dither = m_slots[8].get();
    }
    dither->load_and_upload();
}
