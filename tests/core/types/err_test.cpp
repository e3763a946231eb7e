/*
 * Pins down the 32-bit error code and the texts made from it. The top four bits hold a family and
 * the low 28 bits a signed number, and zero as a whole means no error. The tests pack and unpack
 * codes, look up texts for several families, and convert Linux errno values into families 3 and 4,
 * whose numbering differs from that of Linux.
 */
#include "core/types/UTL_err.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(err, codes_pack_family_and_signed_number)
{
    EXPECT_EQ(UTL_make_err(3, 5), 0x30000005u);
    EXPECT_EQ(UTL_make_err(4, 28), 0x4000001Cu);
    // Negative numbers are kept as 28-bit two's complement: 2^28 - 103 is 0xFFFFF99, and family 5
    // goes in front.
    EXPECT_EQ(UTL_make_err(5, -103), 0x5FFFFF99u);
    // A zero number drops the family too, so success has one value whichever family reports it.
    EXPECT_EQ(UTL_make_err(7, 0), 0u);
    EXPECT_EQ(UTL_err_family_of(0x5FFFFF97u), 5u);
    EXPECT_EQ(UTL_err_number_of(0x5FFFFF97u), -105);
    EXPECT_EQ(UTL_err_number_of(0x70004E21u), 20001);
}

TEST(err, texts_of_every_family)
{
    // A code without a text of its own falls back to family and signed decimal number: 0x5FFFFFFF
    // gives "Error 5:-1". Family 2 instead keeps its HTTP wording and leaves the brackets empty,
    // as for 418.
    const std::pair<UTL_err_code, const char*> cases[] = {
        {0, ""},
        {0x40000011, "File exists"},
        {0x4000001C, "No space left on device. Perhaps your hard drive is full"},
        {0x40000029, "Directory not empty"},
        {0x4000000F, "Error 4:15"},
        {0x4000002B, "Error 4:43"},
        {0x5FFFFF97, "zip CRC error"},
        {0x5FFFFF9C, "End of zip archive"},
        {0x5FFFFFFF, "Error 5:-1"},
        {0x6007000E, "7-Zip is out of memory"},
        {0x60000002, "Error 6:2"},
        {0x70004E21, "Unable to open a .zip file. It may be missing or damaged"},
        {0x70004E30, "The downloaded file has corrupt contents"},
        {0x70004E2D, "Error 7:20013"},
        {0x90000001, "Error 9:1"},
        {0x00000005, "Error 0:5"},
        {0x20000194, "HTTP Error 404 (File Not Found)"},
        {0x200001F7, "HTTP Error 503 (Service Unavailable)"},
        {0x20000191, "HTTP Error 401 (Unauthorized)"},
        {0x200001A2, "HTTP Error 418 ()"},
        // The server out of reach: our own text, the transfer library's as the detail; its other
        // codes in its words alone.
        {0x10000006, "The name of the server could not be found (Couldn't resolve host name)"},
        {0x10000007, "No connection could be made to the server (Couldn't connect to server)"},
        {0x1000001C, "The server did not answer in time (Timeout was reached)"},
        {0x10000038, "The connection broke while data was being received (Failure when receiving data from the peer)"},
        {0x10000003, "URL using bad/illegal format or missing URL"},
        {0x1000FFFF, "Error 1:65535"},
        {0x30000002, "No such file or directory"},
        {0x300000B7, "File exists"},
        {0x3000001F, "Error 3:31"},
        {0x30001234, "Error 3:4660"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(FILE_get_error_text(code), text) << std::hex << code;
}

TEST(err, linux_errno_is_renumbered_for_both_families)
{
    struct case_t {
        int linux_errno;
        UTL_err_code system, table;
    };
    // Several errno values may share one system number: EACCES and EPERM both give 5, but stay 13
    // and 1 in the table family. Values with no system match become 0x1F. EMEDIUMTYPE, which the
    // table lacks too, keeps its Linux number with 1000 added, 124 becoming 1124.
    const case_t cases[] = {
        {EEXIST, 0x300000B7, 0x40000011},
        {ENOTEMPTY, 0x30000091, 0x40000029},
        {ENOENT, 0x30000002, 0x40000002},
        {ENOTDIR, 0x30000003, 0x40000014},
        {EACCES, 0x30000005, 0x4000000D},
        {EPERM, 0x30000005, 0x40000001},
        {ENOSPC, 0x30000070, 0x4000001C},
        {EROFS, 0x30000013, 0x4000001E},
        {EBUSY, 0x30000020, 0x40000010},
        {ENAMETOOLONG, 0x3000001F, 0x40000026},
        {EDEADLK, 0x3000001F, 0x40000024},
        {ENOSYS, 0x3000001F, 0x40000028},
        {EILSEQ, 0x3000001F, 0x4000002A},
        {ECANCELED, 0x3000001F, 0x40000069},
        {EMEDIUMTYPE, 0x3000001F, UTL_make_err(4, 1000 + EMEDIUMTYPE)},
        {0, 0x3000001F, 0x40000005},  // a failed call whose errno reads 0 still fails
    };
    for (const case_t& c : cases) {
        EXPECT_EQ(UTL_err_from_errno_system(c.linux_errno), c.system) << c.linux_errno;
        EXPECT_EQ(UTL_err_from_errno(c.linux_errno), c.table) << c.linux_errno;
    }
    // Linux numbers ENOTEMPTY 39 and the table 41, so the right text shows that renumbering and
    // lookup agree.
    EXPECT_EQ(FILE_get_error_text(UTL_err_from_errno(ENOTEMPTY)), "Directory not empty");
    EXPECT_EQ(FILE_get_error_text(UTL_err_from_errno(ENAMETOOLONG)), "File name too long");
}
