#pragma once
// The program's 32-bit result codes: family in bits 28-31, the family's own number below.
#include <cstdint>
#include <string>

using UTL_err_code = std::uint32_t;

enum UTL_err_family : std::uint32_t {
    UTL_ERR_CURL = 1,     // libcurl CURLcode
    UTL_ERR_HTTP = 2,     // HTTP status other than 200
    UTL_ERR_SYSTEM = 3,   // Windows-numbered system error (synthesised from errno)
    UTL_ERR_ERRNO = 4,    // C runtime errno, in the error-text table's numbering
    UTL_ERR_ZIP = 5,      // zip reader result (negative)
    UTL_ERR_7ZIP = 6,     // 7-Zip result (texts only)
    UTL_ERR_PROGRAM = 7,  // the program's own numbers, 20001 and up
};

// family << 28 | (number & 0x0FFFFFFF); a number of 0 gives success.
constexpr UTL_err_code UTL_make_err(std::uint32_t family, std::int32_t number)
{
    return number == 0 ? 0u : (family << 28) | (static_cast<std::uint32_t>(number) & 0x0FFFFFFFu);
}
constexpr std::uint32_t UTL_err_family_of(UTL_err_code code) { return code >> 28; }
// The family's own number, sign-extended from bit 27.
constexpr std::int32_t UTL_err_number_of(UTL_err_code code)
{
    std::uint32_t n = code & 0x0FFFFFFFu;
    return (n & 0x08000000u) ? static_cast<std::int32_t>(n | 0xF0000000u) : static_cast<std::int32_t>(n);
}

// Linux errno -> family 3 (Windows error numbers). A zero errno still gives a failure code.
UTL_err_code UTL_err_from_errno_system(int linux_errno);
// Linux errno -> family 4 (the error-text table's errno numbering). Zero still gives a failure.
UTL_err_code UTL_err_from_errno(int linux_errno);
// Family 3 where that numbering has the error, else family 4, whose texts tell the rest apart
// (family 3 gives all of them one generic number).
UTL_err_code UTL_err_from_errno_readable(int linux_errno);

// The user-facing, translated text of a code; empty for 0.
std::string FILE_get_error_text(UTL_err_code code);
