// The header check and every scanner of xmap_reader over arbitrary bytes. The bytes sit in an
// exact-size heap block (so AddressSanitizer sees any read past the end); every 16th input also
// goes through a real file mapping.
#include "core/types/UTL_hooks.h"
#include "core/files/xmap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void quiet_alert(const std::string&, const std::string&, const std::string&, const std::string&, int kind, const char*,
                 int)
{
    if (kind == 5) std::abort();  // the scanners must never raise a fatal report
}

std::string s_temp_file;

// The first byte chooses the header type and keyword, the second drives the scanner sequence.
void exercise(xmap_reader& r, std::uint8_t mode, std::uint8_t script)
{
    static const std::int32_t k_versions[] = {1100, 900, 10, 1, 0};
    static const char* const k_keywords[] = {nullptr, "SERVERS", "TRANSLATION", "P"};
    std::string rest;
    const int type = (mode & 1) ? file_type_binary : file_type_text;
    r.check_file(type, k_versions, k_keywords[(mode >> 1) & 3], (mode & 8) ? &rest : nullptr);
    if (r.m_cursor > r.m_end || (r.m_begin && r.m_cursor < r.m_begin)) std::abort();

    std::string s;
    for (int step = 0; step < 4096 && r.m_cursor < r.m_end; ++step) {
        const char* before = r.m_cursor;
        switch ((script + step) % 10) {
        case 0: r.scan_line(&s); break;
        case 1: r.scan_word(&s); break;
        case 2: r.scan_int(); break;
        case 3: r.scan_double(); break;
        case 4: r.scan_keyword("KEY", step & 1, (step & 2) ? '(' : 0); break;
        case 5: r.scan_to_char('('); break;
        case 6: r.read_char(); break;
        case 7: r.read_int32(); break;
        case 8: r.read_int16(); break;
        case 9:
            (void)r.at_end_of_line();
            (void)r.at_blank();
            r.skip_blanks();
            break;
        }
        if (r.m_cursor > r.m_end || r.m_cursor < before) std::abort();
        if (r.m_cursor == before) ++r.m_cursor;  // move on past whatever stopped this scanner
    }
    // At the end every scanner gives nothing and stays put.
    r.m_cursor = r.m_end;
    r.scan_line(&s);
    r.scan_word(&s);
    if (r.scan_int() != 0 || r.scan_double() != 0.0 || r.read_char() != 0 || r.read_int32() != 0 ||
        r.read_int16() != 0 || r.scan_to_char('(') || r.m_cursor != r.m_end)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MACIBM_set_alert_hook(&quiet_alert);
    char templ[] = "/tmp/xmap_fuzz_XXXXXX";
    int fd = mkstemp(templ);
    if (fd >= 0) close(fd);
    s_temp_file = templ;
    std::atexit([] { unlink(s_temp_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t mode = data[0], script = data[1];
    data += 2;
    size -= 2;

    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    std::copy(data, data + size, copy.get());
    {
        xmap_reader r;
        r.m_path = "fuzz";
        r.m_begin = r.m_cursor = copy.get();
        r.m_end = copy.get() + size;
        exercise(r, mode, script);
        r.m_begin = r.m_cursor = r.m_end = nullptr;
    }

    if ((mode & 0xF0) == 0xF0) {
        if (FILE* f = std::fopen(s_temp_file.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        xmap_reader r(s_temp_file, script & 1 ? script * 37 : 0, script & 2 ? script : 0);
        if (r.m_begin) exercise(r, mode, script);
        else if (size > static_cast<std::size_t>(script & 1 ? script * 37 : 0) && !(script & 1)) std::abort();
    }
    return 0;
}
