// The edit text box driven by random key events (any code point, key and modifiers), pastes of
// random clipboard bytes, copies, cuts, clicks, drags and selections, in each line mode, with a
// provider that may rewrite the text on every key. After every step the box's text must be
// well-formed UTF-8 without NUL or control characters (a single-line box also without line
// breaks and tabs), and its line starts must ascend within [0, length].
#include "core/GUI/GUI_edit_text.h"
#include "core/GUI/GUI_env.h"
#include "core/GUI/GUI_text_utf8.h"
#include "fuzz/fuzz_reader.h"
#include "tests/GUI/gui_text_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "invariant broken: %s\ntext (%zu bytes): '%s'\n", what, text.size(), text.c_str());
    std::abort();
}

void check(const gui_edit_text& box)
{
    const std::string& t = box.working_text();
    const bool single = box.line_mode() == GUI_EDIT_SINGLE_LINE;
    if (GUI_filter_text(t, single) != t) fail("text that a box must never hold", t);
    const auto& starts = box.line_starts();
    if (starts.empty() || starts[0] != 0) fail("no line 0", t);
    for (std::size_t i = 1; i < starts.size(); ++i)
        if (starts[i] <= starts[i - 1] || starts[i] > static_cast<std::int32_t>(t.size())) fail("line starts", t);
    std::int32_t s = 0, e = 0;
    box.get_selection(&s, &e);
    if (s < 0 || s > e || e > static_cast<std::int32_t>(t.size())) fail("selection", t);
}

std::string digits_only(const std::string& t)
{
    std::string out;
    for (char c : t)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_reader in{data, data + size};
    const std::uint8_t setup = in.byte();
    gui_test::text_store provider;
    provider.text[1] = "start text";
    if (setup & 0x10) provider.rule = digits_only;
    gui_env env;  // its clipboard lives in the process
    GUI_set_env(&env);
    {
        gui_widget root(nullptr, 0);
        auto* box = new gui_edit_text(1, &provider, nullptr, &root, (setup & 0x20) != 0, setup % 3, 200, 3,
                                      "fill_box_text.png");
        box->set_bounds({0, 0, 206, setup & 0x40 ? 20 : 200});
        box->relayout();
        while (in.more()) {
            const std::uint8_t op = in.byte();
            switch (op % 6) {
            case 0: {  // any key event, as a window layer might send it
                const std::int32_t c = (in.byte() << 16 | in.byte() << 8 | in.byte()) & 0x1FFFFF;
                const std::int32_t vk = in.byte();
                box->handle_key(c, vk, in.byte() & (zorm_ShiftFlag | zorm_ControlFlag | GUI_KEY_DOWN | GUI_KEY_UP));
                break;
            }
            case 1: {  // a paste of outside bytes
                std::string clip;
                for (int n = in.byte() % 16; n > 0; --n) clip += static_cast<char>(in.byte());
                env.set_clipboard_text(clip);
                box->handle_key(22, 'V', zorm_ControlFlag | GUI_KEY_DOWN);
                break;
            }
            case 2: {
                const char keys[] = {'A', 'C', 'X'};
                const char k = keys[in.byte() % 3];
                box->handle_key(k & 0x1F, k, zorm_ControlFlag | GUI_KEY_DOWN);
                break;
            }
            case 3:
                box->mouse_down(static_cast<float>(in.word() % 300), static_cast<float>(in.word() % 300), 0,
                                in.byte() % 3);
                break;
            case 4: box->mouse_drag(static_cast<float>(in.word() % 300), static_cast<float>(in.word() % 300), 0); break;
            default: box->set_selection(in.word(), in.word()); break;
            }
            check(*box);
        }
    }
    GUI_set_env(nullptr);
    return 0;
}
