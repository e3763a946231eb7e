#pragma once
// Reads a fuzzer's input as a stream of operations: bytes and 16-bit signed words, zero once
// the input runs out.
#include <cstdint>

struct fuzz_reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool more() const { return p < end; }
    std::uint8_t byte() { return p < end ? *p++ : 0; }
    std::int32_t word()
    {
        const std::uint8_t high = byte();
        return static_cast<std::int16_t>(high << 8 | byte());
    }
};
