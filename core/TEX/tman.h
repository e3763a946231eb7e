#pragma once
// The texture manager: texture objects in slots by reference (0..369 chosen by the callers,
// 370 and up handed out and reclaimed), textures shared by cleaned path, and one lock held only
// for the table and map updates. Loads run after the lock is left, on the calling thread.
#include "core/TEX/TEX_obj.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int TEX_first_dynamic_ref = 370;

class tman_class {
public:
    tman_class() = default;
    ~tman_class();
    tman_class(const tman_class&) = delete;
    tman_class& operator=(const tman_class&) = delete;

    // Start-up: the deletion queue and the built-in textures 1 to 5, 7 and 8.
    void init();

    TEX_obj* lookup(int ref);
    void bind(int ref, int unit);
    float width(int ref);
    float height(int ref);
    bool is_ready(int ref);

    int load_bitmap(int missing_policy, int ref, std::uint32_t format, int load_time, const std::string& name);
    int load_file_at_ref(int missing_policy, int ref, std::uint32_t format, const std::string& name, int depth);
    int create_at_ref(int ref, std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
                      int has_mipmaps, const std::string& name);
    TEX_obj* create_dynamic(std::uint32_t format, unsigned char* pixels, int width, int height, int depth,
                            int has_mipmaps, const std::string& name);
    TEX_obj* get_by_path(int missing_policy, std::uint32_t format, int load_time, const std::string& path, int depth);
    // Drops one use; the last one deletes the object and empties its slot.
    void release(TEX_obj* obj, std::atomic<std::int32_t>& use_count);
    void unload(int ref);
    // Once a frame: the deletion queue, then every dynamic texture nobody uses.
    void collect_garbage();
    float resolution_factor() const;

    // Cached at start-up: slots 4, 3, 1 and 5.
    TEX_obj* fallback() const { return m_fallback; }
    TEX_obj* white() const { return m_white; }
    TEX_obj* black() const { return m_black; }
    TEX_obj* checkerboard() const { return m_checkerboard; }

    // Deletes every object and forgets everything (tests).
    void reset_for_testing();
    std::size_t slot_count();
    std::size_t path_count();

    // The graphics layer's maker of the anti-aliased-line texture (it draws into the texture),
    // called by init with reference 7. Default: none.
    using aa_lines_maker = void (*)(tman_class& manager, int ref);
    static void set_aa_lines_maker(aa_lines_maker maker);
    // The shell's loading screen (text, no fraction). Default: none.
    using loading_progress_fn = void (*)(const std::string& text);
    static void set_loading_progress(loading_progress_fn fn);

private:
    int first_free_dynamic();         // under the lock
    void grow_to(std::size_t count);  // under the lock

    std::vector<std::unique_ptr<TEX_obj>> m_slots;
    std::unordered_map<std::string, int> m_paths;
    TEX_obj* m_fallback = nullptr;
    TEX_obj* m_white = nullptr;
    TEX_obj* m_black = nullptr;
    TEX_obj* m_checkerboard = nullptr;
    std::mutex m_lock;
    bool m_shutting_down = false;
    double m_first_bitmap_time = -1;
    double m_last_bitmap_time = 0;
    int m_scratch_width = 2, m_scratch_height = 2;
};

// The process's manager.
tman_class& TEX_manager();
void TEX_release_dynamic(TEX_obj* obj);
bool TEX_is_scratch_name(const std::string& name);
void tman_check_load_time(int load_time, const std::string& name);
void tman_check_manual_ref(int ref, const std::string& name);
// The 8 x 8 ordered-dither bytes of reference 8, row by row.
const unsigned char* TEX_dither_bytes();
