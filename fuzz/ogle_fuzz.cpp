// The text-editing engine driven by random edits, caret moves, clicks, drags, selections, owner
// replacements, width changes and drawing. After every step the line starts must match a fresh
// layout within [0, length], the selection must be ordered and on character starts, and the text
// must stay well-formed UTF-8 without control bytes other than tab and the line breaks.
#include "fuzz/fuzz_reader.h"
#include "tests/GUI/ogle_fake_owner.h"

#include "core/GUI/GUI_types.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Between them these pieces hold characters of one, two, three and four UTF-8 bytes, each form of
// line break, and a word with no blank to wrap at. The empty piece types nothing in case 3 and
// turns case 7 into a plain deletion.
const char* const k_pieces[] = {"a",
                                "word ",
                                " ",
                                "\n",
                                "\r\n",
                                "\r",
                                "\t",
                                "\xC3\xBC",
                                "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80",
                                "long_unbroken_word",
                                "x y z",
                                ""};
constexpr int k_piece_count = sizeof k_pieces / sizeof k_pieces[0];
// Case 1 picks with a remainder of 8, so this table must keep at least eight entries.
const std::uint8_t k_keys[] = {OGLE_KEY_HOME,  OGLE_KEY_END, OGLE_KEY_BACKSPACE, OGLE_KEY_LEFT,
                               OGLE_KEY_RIGHT, OGLE_KEY_UP,  OGLE_KEY_DOWN,      OGLE_KEY_DELETE};

// Moves an offset back to the start of its character.
std::int32_t on_char(const std::string& t, std::int32_t p)
{
    // The size test keeps an offset equal to the length where it is, with no read there. In "a"
    // followed by the three-byte euro sign, offset 3 steps back to 2 and then 1, the lead byte.
    while (p > 0 && p < static_cast<std::int32_t>(t.size()) && GUI_utf8_is_continuation(t[static_cast<std::size_t>(p)]))
        --p;
    return p;
}

[[noreturn]] void fail(const std::string& what, const ogle_test::fake_owner& o)
{
    // The text prints only up to its first zero byte, so the byte count is given beside it.
    std::fprintf(stderr, "invariant broken: %s\ntext (%zu bytes): '%s'\n", what.c_str(), o.m_text.size(),
                 o.m_text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_reader in{data, data + size};
    const std::uint8_t w = in.byte();
    // A first byte of 200 or more gives a width that hardly wraps; others give 0.5 to 23.5, so 30
    // becomes 6.5.
    ogle_test::fake_owner o({}, w >= 200 ? 9999.0f : static_cast<float>(w % 24) + 0.5f,
                            static_cast<float>(in.byte() % 8 + 1));
    while (in.more()) {
        const std::uint8_t op = in.byte();
        // The action and the extend flag come from the same byte: 0x83 is 131, which picks case 10
        // with extend set.
        const bool extend = (op & 0x80) != 0;
        const auto length = static_cast<std::int32_t>(o.m_text.size());
        switch (op % 11) {
        case 0: o.key(in.byte(), extend); break;  // any byte: text bytes go in, the rest must not
        case 1: o.key(k_keys[in.byte() % 8], extend); break;
        case 2: {
            std::string bytes;
            // Up to seven raw bytes, so a character may arrive cut short or malformed.
            for (int n = in.byte() % 8; n > 0; --n) bytes += static_cast<char>(in.byte());
            o.type_text(static_cast<std::int32_t>(bytes.size()), bytes.data(), extend);
            break;
        }
        case 3: {
            // Stops pieces from growing a long text further; the checks after the switch still
            // run.
            if (length > 4096) break;
            const char* piece = k_pieces[in.byte() % k_piece_count];
            o.type_text(static_cast<std::int32_t>(std::string(piece).size()), piece, extend);
            break;
        }
        case 4:
        case 5: {
            // x spans -64 to 63.5 and y spans -31.75 to 32, so points also fall outside the text.
            // A drag may come with no click before it.
            const float x = static_cast<float>(static_cast<std::int8_t>(in.byte())) * 0.5f;
            const float y = -static_cast<float>(static_cast<std::int8_t>(in.byte())) * 0.25f;
            if (op % 11 == 4) o.click(x, y, extend);
            else o.drag_to(x, y);
            break;
        }
        case 6: {
            // Read in its own statement, because the order in which arguments are evaluated is
            // unspecified and a saved input must replay the same way. The remainder keeps the
            // word's sign, so ends may be negative, reversed or up to two past the text: with
            // length 5, -9 gives -1 and 7 stays 7.
            const std::int32_t a = in.word();
            o.set_selection(a % (length + 3), in.word() % (length + 3));
            break;
        }
        case 7: {
            // The owner replaces whole characters, as a provider's text comes back.
            std::int32_t from = on_char(o.m_text, in.byte() % (length + 1));
            std::int32_t to = on_char(o.m_text, in.byte() % (length + 1));
            if (to < from) std::swap(from, to);
            // Above 4096 bytes the replacement is empty, so this step can only shrink the text.
            const std::string piece = length > 4096 ? std::string() : k_pieces[in.byte() % k_piece_count];
            o.replace_range(from, to, piece.data(), piece.data() + piece.size());
            break;
        }
        case 8: o.set_width(static_cast<float>(in.byte() % 30) + 0.5f); break;
        case 9: {
            const float top = -static_cast<float>(in.byte() % 16);
            o.m_view_rect.top = top, o.m_view_rect.bottom = top - static_cast<float>(in.byte() % 6 + 1);
            o.draw((op & 1) != 0);
            o.m_drawn.clear();
            break;
        }
        default: {
            std::string typed;
            // The product spreads 16 bits over Unicode up to 0x10FFEF, surrogate values included:
            // 0x0CC0 gives 0xD8C0.
            GUI_append_utf8(typed, (in.word() & 0xFFFF) * 17 % 0x110000);
            o.type_text(static_cast<std::int32_t>(typed.size()), typed.data(), extend);
            break;
        }
        }
        if (const std::string broken = ogle_test::check_invariants(o); !broken.empty()) fail(broken, o);
        std::string plain = o.m_text;
        // Carriage returns become line feeds first, so that only other bytes can make the filter's
        // result differ.
        for (char& c : plain)
            if (c == '\r') c = '\n';
        if (GUI_filter_text(plain, false) != plain) fail("malformed or control bytes in the text", o);
        o.m_scrolls.clear();
    }
    return 0;
}
