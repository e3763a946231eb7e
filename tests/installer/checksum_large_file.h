#pragma once
// The checksum stages run end to end, and a sparse file past 2 GiB, for the checksum tests.
#include "app/Installer-f/ins_tasks/INS_checksum_stages.h"
#include "tests/installer/checksum_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvor_test {

// The two stages with their queues; sends one request per entry and waits for every result.
struct checksum_pipeline {
    UTL_fifo<ins_checksum_req*> requests{8};
    UTL_fifo<ins_checksum_data*> data{8};
    UTL_fifo<ins_checksum_result*> results{8};

    std::vector<ins_checksum_result> run(INS_engine_state& state, const std::vector<ins_checksum_req>& reqs,
                                         int calc_workers = 2)
    {
        std::vector<ins_checksum_result> out;
        ins_checksum_reader reader(state, &requests, &data);
        ins_checksum_calc calc(state, &data, &results, calc_workers);
        std::size_t sent = 0;
        while (out.size() < reqs.size()) {
            while (sent < reqs.size() && requests.push(new ins_checksum_req(reqs[sent]), 0)) ++sent;
            ins_checksum_result* r = nullptr;
            if (results.pop(10, r)) {
                out.push_back(*r);
                delete r;
            }
        }
        return out;
    }
};

// Files of 2 GiB and more: sizes and offsets are 64-bit. A sparse file costs no disk space.
class checksum_large_file : public testing::Test {
protected:
    void SetUp() override
    {
        path = inst.folder() + "Global Scenery/huge.dsf";
        inst.write("Global Scenery/huge.dsf", "");
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, k_size), 0);
        // Marks that straddle the 2 GiB and 4 GiB boundaries, where 32-bit offsets wrap.
        ASSERT_EQ(::pwrite(fd, k_mark.data(), k_mark.size(), k_2g - 3), static_cast<ssize_t>(k_mark.size()));
        ASSERT_EQ(::pwrite(fd, k_mark.data(), k_mark.size(), k_size - 10), static_cast<ssize_t>(k_mark.size()));
        ::close(fd);
    }

    static constexpr std::uint64_t k_2g = std::uint64_t{1} << 31;
    static constexpr std::uint64_t k_size = k_2g + (std::uint64_t{1} << 29);  // 2.5 GiB
    const std::string k_mark = "0123456789";
    talvor_test::installation inst;
    std::string path;
};

}  // namespace talvor_test
