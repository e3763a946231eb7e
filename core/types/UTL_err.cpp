/*
 * Turns failures into the program's 32-bit result codes, and those codes back into sentences for
 * the user. The conversions from errno look the Linux value up in small tables, which give it a
 * number in one of two other numberings, and pack that number with its family. FILE_get_error_text
 * unpacks both parts, searches the family's text table and translates what it finds; HTTP and
 * transfer errors are put together from several pieces. The renumbering and the text tables must
 * agree, because texts are found by the new number and not by the Linux one.
 */
#include "core/types/UTL_err.h"

#include "core/sockets/UTL_http_transfer.h"
#include "core/types/UTL_hooks.h"
#include "core/types/UTL_placeholders.h"
#include "core/types/UTL_string.h"


#include <cerrno>
#include <cstring>

namespace {
// The text is the English wording and also the argument given to UTL_translate, so changing a
// sentence here changes what the translation hook is asked for.
struct err_text {
    std::int32_t number;
    const char* text;
};

// Takes the array by reference so that its length comes from the type. The first match wins; null
// tells the caller that the table has no entry.
template <std::size_t N>
const char* find_text(const err_text (&table)[N], std::int32_t number)
{
    for (const err_text& e : table)
        if (e.number == number) return e.text;
    return nullptr;
}

const err_text k_program[] = {
    {20001, "Unable to open a .zip file. It may be missing or damaged"},
    {20002, "Unable to read from a .zip file (short-read error). It may be missing or damaged"},
    {20003, "Unable to create a .zip file"},
    {20004, "Unable to write to a .zip file. It may be missing or damaged"},
    {20005,
     "Talvor cannot compress a .zip file because its source file resource fork is more than 2 GB. The source file is "
     "probably damaged"},
    {20006, "Talvor could not open a file to read from it"},
    {20007, "Unable to connect to the network due to an internal reconnect error"},
    {20008, "Unable to connect to the network due to a bad state error"},
    {20009, "Could not allocate a connection to the network"},
    {20010, "Could not write the incoming file to disk"},
    {20011, "Could not find the server over the network"},
    {20012, "Part of the downloaded .zip file is corrupted. The resource fork header is bad"},
    {20016, "The downloaded file has corrupt contents"},
    {20050, "The installation directory holds unsafe records"},
    {20051, "No download completed for a long time"},
    {20052, "The download is larger than the directory says"},
    {20060, "A folder on another drive or file system was left in place"},
    {20061, "The archive does not contain this file"},
    {20062, "The path no longer leads to the folder that was being installed into"},
    {20063, "Files that the installer did not write were left in place"},
};

// The transfer errors a user meets most (the server cannot be reached): a text of our own, which is
// translated, with the library's English kept beside it as the technical detail.
const err_text k_transfer[] = {
    {5, "The name of the proxy could not be found"},
    {6, "The name of the server could not be found"},
    {7, "No connection could be made to the server"},
    {18, "The connection ended before the whole file arrived"},
    {28, "The server did not answer in time"},
    {52, "The server closed the connection without answering"},
    {55, "The connection broke while data was being sent"},
    {56, "The connection broke while data was being received"},
};

const err_text k_7zip[] = {
    {1, "7-Zip data error"},
    {3, "7-Zip CRC error"},
    {6, "7-Zip archive error"},
    {0x4001, "7-Zip unimplemented operation"},
    {0x4005, "7-Zip failure"},
    {0x7000E, "7-Zip is out of memory"},
    {0x70057, "7-Zip internal invalid argument"},
};

// Negative numbers survive the 28-bit field because UTL_err_number_of extends the sign from bit
// 27: -103 is stored as 0xFFFFF99 and comes back as -103.
const err_text k_zip[] = {
    {-100, "End of zip archive"},  {-102, "zlib Param error"}, {-103, "Bad zip file"},
    {-104, "zlib internal error"}, {-105, "zip CRC error"},
};

// Keyed by the numbering that UTL_err_from_errno produces, not by the host's errno.h. On Linux
// ENOTEMPTY is 39, but here 39 speaks of locks and 41 of a directory that is not empty, so a raw
// errno above 34 must be converted before it is looked up.
const err_text k_errno[] = {
    {1, "Operation not permitted. Perhaps you do not have access to a directory or file system"},
    {2, "No such file or directory"},
    {3, "No such process"},
    {4, "Interrupted system call"},
    {5, "Input/output error"},
    {6, "Device not configured"},
    {7, "Argument list too long"},
    {8, "Exec format error"},
    {9, "Bad file descriptor"},
    {10, "No child processes"},
    {11, "Resource temporarily unavailable"},
    {12, "Out of memory"},
    {13, "Permission denied. Perhaps you do not have access to a directory or file system"},
    {14, "Bad address"},
    {16, "Device busy"},
    {17, "File exists"},
    {18, "Cross-device link"},
    {19, "Operation not supported by device"},
    {20, "Not a directory"},
    {21, "Is a directory"},
    {22, "Invalid argument"},
    {23, "Too many open files in system"},
    {24, "Too many open files"},
    {25, "Inappropriate ioctl for device"},
    {26, "Text file busy"},
    {27, "File too large"},
    {28, "No space left on device. Perhaps your hard drive is full"},
    {29, "Illegal seek"},
    {30, "The destination file system is read-only"},
    {31, "Too many links"},
    {32, "Broken pipe"},
    {33, "Numerical argument out of domain"},
    {34, "Result too large"},
    {36, "Resource deadlock avoided"},
    {38, "File name too long"},
    {39, "No locks available"},
    {40, "Function not implemented"},
    {41, "Directory not empty"},
    {42, "Wide character encoding error"},
    {114, "Too many levels of symbolic links"},
};

const err_text k_http[] = {
    {200, "OK"},
    {301, "Moved Permanently"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "File Not Found"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {410, "Gone"},
    {426, "Upgrade Required"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
};

// The system numbers synthesised from errno, with the errno they stand for.
struct system_number {
    int linux_errno;
    // In k_errno_renumbered this field holds the error-text table's number instead of a system
    // number.
    std::int32_t number;
};
// Used when k_system has no row for an errno. It has no row in k_system_texts either, so its text
// is the plain "Error 3:31".
constexpr std::int32_t k_system_generic = 31;
// Two errnos may share a number: EACCES and EPERM both become 5, and the code no longer tells them
// apart. No row may map to 0, which system_number_of returns for a miss. A number added here needs
// a row in k_system_texts to get a text of its own.
const system_number k_system[] = {
    {EEXIST, 183}, {ENOTEMPTY, 145}, {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5},
    {EPERM, 5},    {ENOSPC, 112},    {EROFS, 19}, {EBUSY, 32},
};
// What the system numbers say, in the system's own words, translated like every text of the
// tables: a reason such as "Not a directory" reads in the run's language wherever it is shown.
const err_text k_system_texts[] = {
    {183, "File exists"},          {145, "Directory not empty"},    {2, "No such file or directory"},
    {3, "Not a directory"},        {5, "Permission denied"},        {112, "No space left on device"},
    {19, "Read-only file system"}, {32, "Device or resource busy"},
};

// Linux errno numbers that differ from the error-text table's numbering. 1 to 34 are the same.
const system_number k_errno_renumbered[] = {
    {EDEADLK, 36},       {ENAMETOOLONG, 38},  {ENOLCK, 39},         {ENOSYS, 40},           {ENOTEMPTY, 41},
    {EILSEQ, 42},        {EADDRINUSE, 100},   {EADDRNOTAVAIL, 101}, {EAFNOSUPPORT, 102},    {EALREADY, 103},
    {EBADMSG, 104},      {ECANCELED, 105},    {ECONNABORTED, 106},  {ECONNREFUSED, 107},    {ECONNRESET, 108},
    {EDESTADDRREQ, 109}, {EHOSTUNREACH, 110}, {EIDRM, 111},         {EINPROGRESS, 112},     {EISCONN, 113},
    {ELOOP, 114},        {EMSGSIZE, 115},     {ENETDOWN, 116},      {ENETRESET, 117},       {ENETUNREACH, 118},
    {ENOBUFS, 119},      {ENODATA, 120},      {ENOLINK, 121},       {ENOMSG, 122},          {ENOPROTOOPT, 123},
    {ENOSR, 124},        {ENOSTR, 125},       {ENOTCONN, 126},      {ENOTRECOVERABLE, 127}, {ENOTSOCK, 128},
    {EOPNOTSUPP, 130},   {EOVERFLOW, 132},    {EOWNERDEAD, 133},    {EPROTO, 134},          {EPROTONOSUPPORT, 135},
    {EPROTOTYPE, 136},   {ETIME, 137},        {ETIMEDOUT, 138},
};
// A Linux number without a place in the table's numbering, kept apart from every table number.
constexpr std::int32_t k_errno_unmapped_base = 1000;

// The system number of a Linux errno; 0 when that numbering has no place for it.
std::int32_t system_number_of(int linux_errno)
{
    for (const system_number& s : k_system)
        if (s.linux_errno == linux_errno) return s.number;
    return 0;
}

// The last resort for a code without a text. It keeps family and number, so the failure can still
// be identified.
std::string generic_text(std::uint32_t family, std::int32_t number)
{
    return UTL_string_printf("Error %u:%d", family, number);
}

}  // namespace

UTL_err_code UTL_err_from_errno_system(int linux_errno)
{
    const std::int32_t number = system_number_of(linux_errno);
    // An errno of 0 has no row and ends as the generic number too. Passing 0 on would make
    // UTL_make_err return success for a call that failed.
    return UTL_make_err(UTL_ERR_SYSTEM, number ? number : k_system_generic);
}

// EACCES has a system number and gives family 3, number 5 (0x30000005). EPIPE, 32 on Linux, has
// none and gives family 4, number 32 (0x40000020). An errno of 0 also takes the second way and
// comes back as EIO.
UTL_err_code UTL_err_from_errno_readable(int linux_errno)
{
    const std::int32_t number = system_number_of(linux_errno);
    return number ? UTL_make_err(UTL_ERR_SYSTEM, number) : UTL_err_from_errno(linux_errno);
}

UTL_err_code UTL_err_from_errno(int linux_errno)
{
    if (linux_errno == 0) return UTL_make_err(UTL_ERR_ERRNO, EIO);  // the call failed all the same
    // These numbers mean the same in both numberings, so the table below needs rows only for
    // errnos above 34.
    if (linux_errno > 0 && linux_errno <= 34) return UTL_make_err(UTL_ERR_ERRNO, linux_errno);
    for (const system_number& s : k_errno_renumbered)
        if (s.linux_errno == linux_errno) return UTL_make_err(UTL_ERR_ERRNO, s.number);
    // The offset keeps the number clear of the table's highest, 138, and lets FILE_get_error_text
    // recover the errno by subtraction. ESTALE, 116 on Linux, becomes 1116; without the offset it
    // would be taken for ENETDOWN.
    return UTL_make_err(UTL_ERR_ERRNO, k_errno_unmapped_base + linux_errno);
}

std::string FILE_get_error_text(UTL_err_code code)
{
    if (code == 0) return {};
    const std::uint32_t family = UTL_err_family_of(code);
    const std::int32_t number = UTL_err_number_of(code);
    const char* text = nullptr;
    switch (family) {
    case UTL_ERR_PROGRAM: text = find_text(k_program, number); break;
    case UTL_ERR_7ZIP: text = find_text(k_7zip, number); break;
    case UTL_ERR_ZIP: text = find_text(k_zip, number); break;
    case UTL_ERR_ERRNO: text = find_text(k_errno, number); break;
    case UTL_ERR_HTTP: {
        // A status without a row keeps its number and gets an empty explanation. Both strings are
        // named locals because args holds their addresses, which must stay good until
        // UTL_fill_params returns.
        const char* explanation = find_text(k_http, number);
        const std::string code_text = std::to_string(number);
        const std::string explanation_text = explanation ? UTL_translate(explanation) : std::string();
        const std::string* args[] = {&code_text, &explanation_text};
        return UTL_fill_params(UTL_translate("HTTP Error %1:cryptic error number% (%2:explanation%)"), 2, args);
    }
    case UTL_ERR_CURL: {
        const std::string detail = UTL_transfer_error_text(number);
        // With both texts present the translated sentence comes first and the library's detail
        // follows in brackets. With one of them, that one stands alone. With neither, the break
        // leads to the generic text at the end.
        if (const char* own = find_text(k_transfer, number))
            return detail.empty() ? UTL_translate(own) : UTL_translate(own) + " (" + detail + ")";
        if (!detail.empty()) return detail;
        break;
    }
    case UTL_ERR_SYSTEM: text = find_text(k_system_texts, number); break;
    default: break;
    }
    // A Linux number the table has no place for still reads as what it is (the system's text).
    if (!text && family == UTL_ERR_ERRNO && number > k_errno_unmapped_base)
        if (const char* system = strerrordesc_np(number - k_errno_unmapped_base)) return system;
    // The generic text is not translated. ECONNREFUSED, for example, is renumbered to 107, which
    // has no row in k_errno and is not above 1000, so it reads "Error 4:107".
    return text ? UTL_translate(text) : generic_text(family, number);
}
