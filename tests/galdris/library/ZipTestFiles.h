/*
 * Each entry is turned into a local header plus its data in one buffer and a directory record in
 * another; the end record that locates the directory follows them. The size of any leading hole is
 * known only once both buffers are complete, so the directory offsets are patched in a second pass
 * before the file is written in one go.
 */
#pragma once

// Zip archives written byte by byte, so tests can make the hostile ones no archiver makes:
// any entry name, the symbolic-link attribute, declared sizes unlike the data, and sparse
// archives of an exact size.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zip_files
{
// The declared size goes into the local header as well as the directory, while the CRC is always
// taken from the real data.
struct Entry
{
    std::string name;
    std::string data;
    bool deflate = false;
    bool symlink = false;
    std::int64_t declaredSize = -1; // the directory's uncompressed size; -1 for the data's
};

inline std::uint32_t crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    // Reading the bytes as unsigned matters: a char of 0x80 or more could otherwise sign-extend
    // and flip the upper bits of the CRC.
    for (const unsigned char byte : data)
    {
        crc ^= byte;
        // The subtraction makes a mask: a low bit of 1 gives all ones and applies the polynomial,
        // a low bit of 0 gives zero.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string rawDeflate(const std::string& data)
{
    juce::MemoryOutputStream compressed;
    {
        // Zip method 8 holds a bare deflate stream, hence the raw window bits, which leave out the
        // zlib header and trailer.
        juce::GZIPCompressorOutputStream deflater(compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        deflater.write(data.data(), data.size());
        deflater.flush();
    }
    return std::string(static_cast<const char*>(compressed.getData()), compressed.getDataSize());
}

// Low byte first, as zip wants: 0x0800 becomes the bytes 00 08.
inline void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Writes the archive; with totalSize > 0 a leading hole makes the file exactly that large.
inline void write(const std::filesystem::path& file, const std::vector<Entry>& entries, std::int64_t totalSize = 0)
{
    std::string local, central;
    std::vector<std::uint32_t> offsets;
    for (const auto& entry : entries)
    {
        const auto stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        const auto declared = static_cast<std::uint32_t>(entry.declaredSize < 0 ? static_cast<std::int64_t>(entry.data.size())
                                                                              : entry.declaredSize);
        const auto crc = crc32(entry.data);
        // The fields both records share. A local header comes to 30 bytes; a directory record
        // starts with 2 more and gets 14 after the lambda, 46 in all before the name.
        const auto header = [&](std::string& out, bool inDirectory) {
            put32(out, inDirectory ? 0x02014b50u : 0x04034b50u);
            if (inDirectory)
                put16(out, 0x031Eu); // made by Unix, so the external attributes carry the mode
            put16(out, 20);
            put16(out, 0x0800u); // UTF-8 names
            put16(out, entry.deflate ? 8u : 0u);
            put16(out, 0);
            put16(out, 0x21u);
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(stored.size()));
            put32(out, declared);
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            put16(out, 0);
        };
        offsets.push_back(static_cast<std::uint32_t>(local.size()));
        header(local, false);
        local += entry.name;
        local += stored;

        header(central, true);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The high half is the Unix mode: 0xA1FF is a link with mode 0777, 0x81A4 a regular file
        // with mode 0644.
        put32(central, entry.symlink ? 0xA1FF0000u : 0x81A40000u);
        central.append(4, '\0'); // offset, patched below with the hole
        central += entry.name;
    }

    // 22 is the length of the end record. One stored entry "a" holding "hi" takes 33 + 47 + 22 =
    // 102 bytes, so a totalSize of 1000 gives a hole of 898. A totalSize at or below the natural
    // size adds no hole.
    const std::int64_t bytes = static_cast<std::int64_t>(local.size() + central.size()) + 22;
    const auto hole = static_cast<std::uint32_t>(totalSize > bytes ? totalSize - bytes : 0);
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        std::string offset;
        put32(offset, offsets[i] + hole);
        // The offset is the last field of the 46 fixed bytes, so it sits at 42; the name alone
        // follows, which gives the step to the next record.
        central.replace(at + 42, 4, offset);
        at += 46 + entries[i].name.size();
    }
    std::string end;
    put32(end, 0x06054b50u);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, hole + static_cast<std::uint32_t>(local.size()));
    put16(end, 0);

    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Seeking past the end of the truncated file leaves a gap that reads as zeros.
    out.seekp(static_cast<std::streamoff>(hole));
    out << local << central << end;
}

inline juce::File fileOf(const std::filesystem::path& path) { return juce::File(juce::String::fromUTF8(path.string().c_str())); }
} // namespace zip_files
