// Sections: the fingerprint; what each GL function means to it; draws and their data; what one
// call adds; the thunks; the frame's kind.
#include "core/OGL/OGL_frame_skip.h"

#include "core/OGL/OGL_context.h"
#include "core/OGL/OGL_gl.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <unordered_map>

namespace {

// A frame that keeps running dry draws after this many in a row anyway, so that a change the
// fingerprint misses (or a window system that lost the picture without saying so) shows
// within about a second.
constexpr long k_refresh_frames = 30;
constexpr std::uint64_t k_seed = 0x6a09e667f3bcc908ULL;

// ---- The fingerprint ------------------------------------------------------------------------

void mix(std::uint64_t& h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
}

std::uint64_t hash_bytes(const void* data, std::size_t n)
{
    std::uint64_t h = k_seed ^ n;
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        mix(h, w);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    mix(h, tail);
    return h;
}

struct committed_range {
    std::uint64_t content;
    long frame;
};

struct skip_state {
    bool on = false;
    OGL_gl_table real{};             // what the thunks call
    std::uint32_t next_slot_id = 0;  // numbers the entry points as they are wrapped
    std::uint64_t hash = k_seed;
    bool changed = false;  // the frame did something the fingerprint cannot judge
    bool touched = false;  // the frame reached a window's picture (drawn or left out)
    bool dry = false;
    bool force = false;
    std::uint64_t shown = 0;
    std::uint64_t serial = 0;
    long dry_run = 0;
    long frame = 0;
    int max_attribs = 16;
    OGL_frame_skip_counts counts;
    // Buffer ranges filled through persistent mappings, by (buffer, offset).
    std::unordered_map<std::uint64_t, committed_range> committed;
};

skip_state s;
thread_local bool t_watched_thread = false;

std::uint64_t range_key(std::uint64_t buffer, std::uint64_t offset) { return (buffer << 40) ^ offset; }

void note_change(const char* name)
{
    s.changed = true;
    s.counts.last_change = name;
}

// ---- What each GL function means to the fingerprint ---------------------------------------

enum class rule : std::uint8_t {
    ignore,  // queries, readbacks, synchronisation and labels: the picture does not depend on them
    plain,   // its numbers are all it says; output pointers are left out
    data,    // it reads a block of the caller's memory of a size its arguments give
    raster,  // clears, draws and blits: left out of a dry frame when they reach a window
    uniform_bind,
    change,  // reads memory or does work the fingerprint cannot judge
};

enum class size_from : std::uint8_t { none, count_arg1, bytes_arg1, bytes_arg2, names_arg0, fixed, string };

// What a raster call reads beyond its numbers.
enum class raster_kind : std::uint8_t {
    clear,          // nothing
    blit,           // another framebuffer's picture
    draw_arrays,    // client vertex arrays from its first vertex on
    draw_elements,  // client indices and the vertices they reach
    multi_draw,     // arrays of pointers: cannot be judged
    other_draw,     // vertices from buffer objects only
};

struct slot_info {
    const char* name = "";
    std::uint32_t id = 0;
    rule kind = rule::plain;
    raster_kind raster = raster_kind::other_draw;
    size_from size = size_from::none;
    std::uint32_t unit = 0;  // bytes per counted item, or the fixed size
};

struct data_rule {
    const char* name;
    size_from size;
    std::uint32_t unit;
};

constexpr data_rule k_data_rules[] = {
    {"glUniform1fv", size_from::count_arg1, 4},
    {"glUniform2fv", size_from::count_arg1, 8},
    {"glUniform3fv", size_from::count_arg1, 12},
    {"glUniform4fv", size_from::count_arg1, 16},
    {"glUniform1iv", size_from::count_arg1, 4},
    {"glUniform2iv", size_from::count_arg1, 8},
    {"glUniform3iv", size_from::count_arg1, 12},
    {"glUniform4iv", size_from::count_arg1, 16},
    {"glUniform1uivEXT", size_from::count_arg1, 4},
    {"glUniform2uivEXT", size_from::count_arg1, 8},
    {"glUniform3uivEXT", size_from::count_arg1, 12},
    {"glUniform4uivEXT", size_from::count_arg1, 16},
    {"glUniformMatrix2fv", size_from::count_arg1, 16},
    {"glUniformMatrix3fv", size_from::count_arg1, 36},
    {"glUniformMatrix4fv", size_from::count_arg1, 64},
    {"glUniformMatrix2x3fv", size_from::count_arg1, 24},
    {"glUniformMatrix3x2fv", size_from::count_arg1, 24},
    {"glUniformMatrix2x4fv", size_from::count_arg1, 32},
    {"glUniformMatrix4x2fv", size_from::count_arg1, 32},
    {"glUniformMatrix3x4fv", size_from::count_arg1, 48},
    {"glUniformMatrix4x3fv", size_from::count_arg1, 48},
    {"glBufferData", size_from::bytes_arg1, 1},
    {"glBufferSubData", size_from::bytes_arg2, 1},
    {"glDrawBuffers", size_from::names_arg0, 4},
    {"glDeleteTextures", size_from::names_arg0, 4},
    {"glDeleteBuffers", size_from::names_arg0, 4},
    {"glDeleteQueries", size_from::names_arg0, 4},
    {"glDeleteVertexArrays", size_from::names_arg0, 4},
    {"glDeleteRenderbuffersEXT", size_from::names_arg0, 4},
    {"glDeleteFramebuffersEXT", size_from::names_arg0, 4},
    {"glLightModelfv", size_from::fixed, 16},
    {"glBindAttribLocation", size_from::string, 0},
    {"glBindFragDataLocationEXT", size_from::string, 0},
};

constexpr const char* k_ignored[] = {
    "glCheckFramebufferStatusEXT",
    "glFenceSync",
    "glClientWaitSync",
    "glWaitSync",
    "glDeleteSync",
    "glFlush",
    "glFinish",
    "glReadPixels",
    "glReadBuffer",
    "glPixelStorei",
    "glValidateProgram",
    "glDebugMessageControlARB",
    "glDebugMessageInsertARB",
    "glDebugMessageCallbackARB",
    "glPushDebugGroup",
    "glPopDebugGroup",
    "glObjectLabel",
    "glObjectPtrLabel",
};

constexpr const char* k_raster[] = {
    "glClear",
    "glDrawArrays",
    "glDrawElements",
    "glDrawElementsBaseVertex",
    "glDrawRangeElementsBaseVertex",
    "glDrawArraysInstancedARB",
    "glDrawElementsInstancedARB",
    "glDrawElementsInstancedBaseVertex",
    "glMultiDrawElementsBaseVertex",
    "glBlitFramebufferEXT",
};

// Work whose effect on the picture the fingerprint cannot see: new texels, mapped memory,
// new programs.
constexpr const char* k_changes[] = {
    "glMapBuffer",         "glMapBufferRange",    "glUnmapBuffer",       "glFlushMappedBufferRange",
    "glCopyBufferSubData", "glCopyTexSubImage3D", "glGenerateMipmapEXT", "glCompileShader",
    "glLinkProgram",       "glProgramBinary",     "glBufferStorage",     "glTexStorage1D",
    "glTexStorage2D",      "glTexStorage3D",
};

bool listed(const char* name, const char* const* first, const char* const* last)
{
    return std::any_of(first, last, [&](const char* n) { return std::strcmp(n, name) == 0; });
}

slot_info classify(const char* name, std::uint32_t id, bool reads_memory)
{
    slot_info info;
    info.name = name;
    info.id = id;
    if (std::strncmp(name, "glGet", 5) == 0 || std::strncmp(name, "glIs", 4) == 0 ||
        listed(name, std::begin(k_ignored), std::end(k_ignored)))
        info.kind = rule::ignore;
    else if (listed(name, std::begin(k_raster), std::end(k_raster))) {
        info.kind = rule::raster;
        if (std::strcmp(name, "glClear") == 0) info.raster = raster_kind::clear;
        else if (std::strcmp(name, "glBlitFramebufferEXT") == 0) info.raster = raster_kind::blit;
        else if (std::strcmp(name, "glDrawArrays") == 0) info.raster = raster_kind::draw_arrays;
        else if (std::strcmp(name, "glDrawElements") == 0) info.raster = raster_kind::draw_elements;
        else if (std::strcmp(name, "glMultiDrawElementsBaseVertex") == 0) info.raster = raster_kind::multi_draw;
    } else if (std::strcmp(name, "glBindBufferRange") == 0) info.kind = rule::uniform_bind;
    else if (std::strcmp(name, "glVertexAttribPointer") == 0)
        info.kind = rule::plain;  // where the array lies is read back at each draw
    else if (listed(name, std::begin(k_changes), std::end(k_changes))) info.kind = rule::change;
    else if (reads_memory) {
        info.kind = rule::change;
        for (const data_rule& r : k_data_rules)
            if (std::strcmp(r.name, name) == 0) {
                info.kind = rule::data;
                info.size = r.size;
                info.unit = r.unit;
                break;
            }
    }
    return info;
}

// ---- Draws and their data -------------------------------------------------------------------

std::size_t type_bytes(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_DOUBLE: return 8;
    default: return 4;
    }
}

GLint get_integer(GLenum what)
{
    GLint v = 0;
    if (s.real.glGetIntegerv) s.real.glGetIntegerv(what, &v);
    return v;
}

// Adds the enabled vertex arrays for vertices first..last; false when a client array cannot be
// measured (no range known).
bool hash_vertex_arrays(bool range_known, std::int64_t first, std::int64_t last)
{
    if (!s.real.glGetVertexAttribiv || !s.real.glGetVertexAttribPointerv) return false;
    for (int i = 0; i < s.max_attribs; ++i) {
        const auto index = static_cast<GLuint>(i);
        GLint enabled = 0;
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        if (!enabled) continue;
        GLint size = 0, type = 0, stride = 0, normalized = 0, buffer = 0;
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
        s.real.glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        void* pointer = nullptr;
        s.real.glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        mix(s.hash, static_cast<std::uint64_t>(i) << 32 | static_cast<std::uint32_t>(size));
        mix(s.hash, static_cast<std::uint64_t>(type) << 32 | static_cast<std::uint32_t>(stride));
        mix(s.hash, static_cast<std::uint64_t>(normalized) << 32 | static_cast<std::uint32_t>(buffer));
        if (buffer != 0) {
            mix(s.hash, reinterpret_cast<std::uintptr_t>(pointer));
            continue;
        }
        if (!range_known || !pointer) return false;
        if (last < first) continue;
        const std::size_t element = static_cast<std::size_t>(size == GL_BGRA ? 4 : size) *
                                    type_bytes(static_cast<GLenum>(type));
        const std::size_t step = stride > 0 ? static_cast<std::size_t>(stride) : element;
        const auto* start = static_cast<const unsigned char*>(pointer) + static_cast<std::size_t>(first) * step;
        mix(s.hash, hash_bytes(start, static_cast<std::size_t>(last - first) * step + element));
    }
    return true;
}

// Client indices: the vertices they reach, and the shape they make of them (counted from the
// lowest, so a stream that placed the same vertices elsewhere this frame reads the same).
bool hash_client_indices(GLsizei count, GLenum type, const void* indices, std::int64_t& low, std::int64_t& high)
{
    if (!indices || count <= 0) return false;
    const std::size_t n = static_cast<std::size_t>(count);
    auto scan = [&](const auto* p) {
        low = INT64_MAX;
        high = -1;
        for (std::size_t i = 0; i < n; ++i) {
            low = std::min<std::int64_t>(low, p[i]);
            high = std::max<std::int64_t>(high, p[i]);
        }
        std::uint64_t h = k_seed ^ n;
        for (std::size_t i = 0; i < n; ++i) mix(h, static_cast<std::uint64_t>(p[i] - low));
        mix(s.hash, h);
    };
    switch (type) {
    case GL_UNSIGNED_BYTE: scan(static_cast<const GLubyte*>(indices)); break;
    case GL_UNSIGNED_SHORT: scan(static_cast<const GLushort*>(indices)); break;
    case GL_UNSIGNED_INT: scan(static_cast<const GLuint*>(indices)); break;
    default: return false;
    }
    return true;
}

// The data a draw reads; false when it cannot be judged.
bool hash_draw(const slot_info& info, const std::uint64_t* a, bool client_indices)
{
    if (info.raster == raster_kind::draw_arrays) {
        const auto first = static_cast<std::int64_t>(static_cast<GLint>(a[1]));
        const auto count = static_cast<std::int64_t>(static_cast<GLsizei>(a[2]));
        return hash_vertex_arrays(true, first, first + count - 1);
    }
    if (client_indices) {
        std::int64_t low = 0, high = -1;
        if (!hash_client_indices(static_cast<GLsizei>(a[1]), static_cast<GLenum>(a[2]),
                                 reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a[3])), low, high))
            return static_cast<GLsizei>(a[1]) <= 0;
        return hash_vertex_arrays(true, low, high);
    }
    // The other draws take their vertices from buffer objects only, or count as a change.
    return hash_vertex_arrays(false, 0, -1);
}

// Whether a raster call reaches a window's picture (framebuffer 0).
bool reaches_window(const slot_info& info)
{
    if (!s.real.glGetIntegerv) return true;
    if (get_integer(GL_DRAW_FRAMEBUFFER_BINDING) == 0) return true;
    // A blit out of the window reads a picture a dry frame never drew.
    return info.raster == raster_kind::blit && get_integer(GL_READ_FRAMEBUFFER_BINDING) == 0;
}

// ---- What one call adds ---------------------------------------------------------------------

// How many bytes of the caller's memory a data call reads (none for a size GL refuses).
std::size_t data_bytes(const slot_info& info, const std::uint64_t* a, const void* p)
{
    auto count = [](std::uint64_t word, bool pointer_sized) {
        const std::int64_t v = pointer_sized ? static_cast<std::int64_t>(word)
                                             : static_cast<std::int64_t>(static_cast<std::int32_t>(word));
        return v > 0 ? static_cast<std::size_t>(v) : std::size_t{0};
    };
    switch (info.size) {
    case size_from::count_arg1: return count(a[1], false) * info.unit;
    case size_from::bytes_arg1: return count(a[1], true);
    case size_from::bytes_arg2: return count(a[2], true);
    case size_from::names_arg0: return count(a[0], false) * info.unit;
    case size_from::fixed: return info.unit;
    case size_from::string: return std::strlen(static_cast<const char*>(p));
    case size_from::none: break;
    }
    return 0;
}

// A clear, draw or blit; false when it is left out.
bool observe_raster(const slot_info& info, const std::uint64_t* a, const bool* is_pointer, int n)
{
    mix(s.hash, reinterpret_cast<std::uintptr_t>(OGL_current_context()));
    const bool draw_arrays = info.raster == raster_kind::draw_arrays;
    const bool client_indices = info.raster == raster_kind::draw_elements &&
                                get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0;
    // Where a stream placed this frame's vertices and indices is not part of the picture: they
    // stand in the data hashed below. Other pointers are offsets into buffer objects.
    for (int i = 0; i < n; ++i) {
        if (draw_arrays && i == 1) continue;
        if (client_indices && is_pointer[i]) continue;
        mix(s.hash, a[i]);
    }
    if (info.raster == raster_kind::multi_draw) note_change(info.name);
    else if (info.raster != raster_kind::clear && info.raster != raster_kind::blit &&
             !hash_draw(info, a, client_indices))
        note_change(info.name);
    if (!reaches_window(info)) return true;
    s.touched = true;
    return !s.dry;
}

// Returns false when the call is left out.
bool observe(const slot_info& info, const std::uint64_t* a, const bool* is_pointer, const bool* reads, int n)
{
    switch (info.kind) {
    case rule::ignore: return true;
    case rule::change:
        mix(s.hash, info.id);
        note_change(info.name);
        return true;
    case rule::uniform_bind: {
        // glBindBufferRange(target, index, buffer, offset, size): a range filled through a mapping
        // stands for its content, wherever the allocator placed it this frame.
        mix(s.hash, info.id);
        mix(s.hash, a[0]);
        mix(s.hash, a[1]);
        const auto found = s.committed.find(range_key(a[2], a[3]));
        if (found != s.committed.end()) mix(s.hash, found->second.content);
        else mix(s.hash, a[2]), mix(s.hash, a[3]);
        mix(s.hash, a[4]);
        return true;
    }
    default: break;
    }
    mix(s.hash, info.id);
    if (info.kind == rule::raster) return observe_raster(info, a, is_pointer, n);
    for (int i = 0; i < n; ++i)
        if (!is_pointer[i]) mix(s.hash, a[i]);
    if (info.kind != rule::data) return true;
    // The first pointer it reads from is the data.
    for (int i = 0; i < n; ++i) {
        if (!reads[i]) continue;
        const void* p = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a[i]));
        if (p) mix(s.hash, hash_bytes(p, data_bytes(info, a, p)));
        break;
    }
    return true;
}

// ---- The thunks -----------------------------------------------------------------------------

template <typename T>
constexpr bool reads_memory_v = std::is_pointer_v<T>&& std::is_const_v<std::remove_pointer_t<T>>;

template <typename T>
std::uint64_t word_of(T value)
{
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<std::uintptr_t>(value);
    else if constexpr (std::is_same_v<T, float>) return std::bit_cast<std::uint32_t>(value);
    else if constexpr (std::is_same_v<T, double>) return std::bit_cast<std::uint64_t>(value);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) return static_cast<std::uint64_t>(value);
    else return 0;
}

template <auto Slot>
struct slot_data {
    static inline slot_info info;
};

template <auto Slot, typename F>
struct thunk;

template <auto Slot, typename R, typename... A>
struct thunk<Slot, R(GLAPIENTRY*)(A...)> {
    static constexpr bool k_reads_memory = (reads_memory_v<A> || ... || false);

    static R GLAPIENTRY call(A... a)
    {
        auto real = s.real.*Slot;
        if (t_watched_thread && s.on) {  // workers never read the switch the main thread sets
            constexpr int n = static_cast<int>(sizeof...(A));
            const std::uint64_t words[n + 1] = {word_of(a)..., 0};
            const bool is_pointer[n + 1] = {std::is_pointer_v<A>..., false};
            const bool reads[n + 1] = {reads_memory_v<A>..., false};
            if (!observe(slot_data<Slot>::info, words, is_pointer, reads, n)) {
                if constexpr (std::is_void_v<R>) return;
                else return R{};
            }
        }
        if constexpr (std::is_void_v<R>) real(a...);
        else return real(a...);
    }
};

template <auto Slot>
void install(const char* name)
{
    using fn = std::remove_reference_t<decltype(g_gl.*Slot)>;
    ++s.next_slot_id;
    if (!(g_gl.*Slot)) return;  // a missing function stays missing for the callers' checks
    slot_data<Slot>::info = classify(name, s.next_slot_id, thunk<Slot, fn>::k_reads_memory);
    g_gl.*Slot = &thunk<Slot, fn>::call;
}

}  // namespace

// ---- The frame's kind -----------------------------------------------------------------------

void OGL_set_skip_unchanged_frames(bool on)
{
    if (on == s.on) return;
    if (on) {
        s = skip_state{};
        s.real = g_gl;
#define OGL_INSTALL(name) install<&OGL_gl_table::name>(#name);
        OGL_GL_FUNCS_ALL(OGL_INSTALL)
#undef OGL_INSTALL
        GLint max_attribs = 16;
        if (s.real.glGetIntegerv) s.real.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &max_attribs);
        s.max_attribs = std::clamp(max_attribs, 1, 16);
        t_watched_thread = true;
        s.on = true;
    } else {
        g_gl = s.real;
        s.on = false;
        s.dry = false;
        t_watched_thread = false;
    }
}

bool OGL_skipping_unchanged_frames() { return s.on; }
bool OGL_frame_is_dry() { return s.on && s.dry; }

void OGL_draw_next_frame()
{
    if (!s.on) return;
    if (s.dry && !s.touched) s.dry = false;
    else s.force = true;
}

void OGL_frame_note_buffer_data(std::uint32_t buffer, std::uint64_t offset, const void* data, std::size_t n)
{
    if (!t_watched_thread || !s.on) return;
    const std::uint64_t content = hash_bytes(data, n);
    mix(s.hash, content);
    s.committed[range_key(buffer, offset)] = {content, s.frame};
}

bool OGL_frame_skip_end_frame()
{
    if (!s.on) return true;
    std::uint64_t h = s.hash;
    if (s.changed) mix(h, ~++s.serial);  // never equal to any picture before
    const bool drew = !s.dry;
    // A drawn frame equal to the one before it means the picture holds still.
    bool stable = true;
    if (drew) {
        ++s.counts.drawn;
        stable = h == s.shown;
        s.shown = h;
        s.dry_run = 0;
    } else {
        ++s.counts.skipped;
        ++s.dry_run;
        if (h != s.shown) s.force = true;
    }
    s.dry = !s.force && stable && s.dry_run < k_refresh_frames;
    s.force = false;
    s.hash = k_seed;
    s.changed = false;
    s.touched = false;
    // Ranges of buffers the allocator has since dropped stay out of the way.
    if (++s.frame % 256 == 0)
        std::erase_if(s.committed, [](const auto& entry) { return s.frame - entry.second.frame > 16; });
    return drew;
}

OGL_frame_skip_counts OGL_frame_skip_stats() { return s.counts; }
