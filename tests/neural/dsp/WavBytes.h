#pragma once

#include "tests/support/TempHome.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Builds WAV files byte by byte, so tests can make every odd shape a reader must judge.
namespace wav_bytes
{
struct Bytes
{
    std::vector<unsigned char> data;

    Bytes& u16(std::uint32_t v)
    {
        data.push_back(static_cast<unsigned char>(v & 0xFF));
        data.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        return *this;
    }
    Bytes& u24(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        data.push_back(static_cast<unsigned char>((v >> 16) & 0xFF));
        return *this;
    }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& f32(float v)
    {
        std::uint32_t raw;
        std::memcpy(&raw, &v, sizeof raw);
        return u32(raw);
    }
    Bytes& id(const char* fourCc)
    {
        for (int i = 0; i < 4; ++i) // one by one: GCC 12 misreads a 4-byte insert as an overflow
            data.push_back(static_cast<std::uint8_t>(fourCc[i]));
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

struct Format
{
    std::uint16_t tag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
    int channels = 1;
    std::uint32_t rate = 48000;
    int bits = 16;
    std::uint16_t subformat = 1; // for the extensible form
};

// A "fmt " chunk, 16 bytes for plain formats, 40 for the extensible one.
inline Bytes fmtChunk(const Format& f)
{
    Bytes b;
    const bool extensible = f.tag == 0xFFFE;
    b.id("fmt ").u32(extensible ? 40 : 16);
    b.u16(f.tag).u16(static_cast<std::uint32_t>(f.channels)).u32(f.rate);
    const auto align = static_cast<std::uint32_t>(f.channels * f.bits / 8);
    b.u32(f.rate * align).u16(align).u16(static_cast<std::uint32_t>(f.bits));
    if (extensible)
    {
        b.u16(22).u16(static_cast<std::uint32_t>(f.bits)).u32(f.channels == 1 ? 0x4 : 0x3);
        b.u16(f.subformat);
        const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.data.insert(b.data.end(), tail, tail + 14);
    }
    return b;
}

// A chunk of any id; odd sizes get their pad byte.
inline Bytes chunk(const char* fourCc, const Bytes& body, std::uint32_t statedSize)
{
    Bytes b;
    b.id(fourCc).u32(statedSize).append(body);
    if (body.data.size() % 2 != 0)
        b.data.push_back(0);
    return b;
}

inline Bytes chunk(const char* fourCc, const Bytes& body)
{
    return chunk(fourCc, body, static_cast<std::uint32_t>(body.data.size()));
}

inline Bytes riff(const Bytes& chunks)
{
    Bytes b;
    b.id("RIFF").u32(static_cast<std::uint32_t>(4 + chunks.data.size())).id("WAVE").append(chunks);
    return b;
}

// Writes the bytes to a fresh file in the test's temporary home and returns its path.
inline std::string writeFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = quorvane_test::temporaryHome() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data.data()), static_cast<std::streamsize>(bytes.data.size()));
    return path;
}
} // namespace wav_bytes
