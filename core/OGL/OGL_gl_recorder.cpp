/*
 * Swaps each slot of the GL table for a generated thunk that notes the call with the active
 * recorder and then runs the function saved from the table. Thunks are plain functions without an
 * object, so they reach the recorder through one file-wide pointer, which must be set while they
 * stand in the table.
 */
#include "core/OGL/OGL_gl_recorder.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

OGL_gl_recorder* s_active = nullptr;

template <typename T>
void add_arg(std::vector<double>& out, std::string& text, T value)
{
    if constexpr (std::is_pointer_v<T>) {
        using pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_same_v<pointee, char>) {
            if (text.empty() && value) text = value;
        }
        out.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(value)));
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        // A double is exact for whole numbers up to 2 to the 53rd; larger 64-bit arguments can be
        // rounded.
        out.push_back(static_cast<double>(value));
    } else {
        out.push_back(0.0);
    }
}

// One static per slot, because a thunk must keep the exact GL signature and has no argument for
// its name.
template <auto Slot>
struct slot_name {
    static inline const char* value = "";
};

template <auto Slot, typename F>
struct thunk;

template <auto Slot, typename R, typename... A>
struct thunk<Slot, R(GLAPIENTRY*)(A...)> {
    static R GLAPIENTRY call(A... a)
    {
        OGL_gl_recorder* rec = s_active;
        std::vector<double> args;
        std::string text;
        args.reserve(sizeof...(A));
        (add_arg(args, text, a), ...);
        rec->note(slot_name<Slot>::value, std::move(args), std::move(text));
        auto real = rec->wrapped().*Slot;
        if constexpr (std::is_void_v<R>) {
            if (real) real(a...);
        } else {
            if (real) return real(a...);
            return R{};
        }
    }
};

template <auto Slot>
void install(const char* name)
{
    slot_name<Slot>::value = name;
    g_gl.*Slot = &thunk<Slot, std::remove_reference_t<decltype(g_gl.*Slot)>>::call;
}

}  // namespace

// The table is copied before the thunks go in; copied later, a thunk would find itself as the real
// function.
OGL_gl_recorder::OGL_gl_recorder() : m_saved(g_gl), m_previous(s_active)
{
    s_active = this;
#define OGL_INSTALL(name) install<&OGL_gl_table::name>(#name);
    OGL_GL_FUNCS_ALL(OGL_INSTALL)
#undef OGL_INSTALL
}

OGL_gl_recorder::~OGL_gl_recorder()
{
    g_gl = m_saved;
    s_active = m_previous;
}

void OGL_gl_recorder::note(const char* name, std::vector<double>&& args, std::string&& text)
{
    ++m_total;
    if (std::strcmp(name, "glDrawArrays") == 0 || std::strcmp(name, "glDrawElements") == 0) ++m_draw_calls;
    if (m_keep) m_calls.push_back({name, std::move(args), std::move(text)});
}

// Looks at stored calls only, so those made with keeping off or before a clear() are left out.
std::size_t OGL_gl_recorder::count(const char* name) const
{
    std::size_t n = 0;
    for (const OGL_gl_call& c : m_calls)
        if (std::strcmp(c.name, name) == 0) ++n;
    return n;
}

void OGL_gl_recorder_note_swap()
{
    if (s_active) s_active->note_swap();
}
