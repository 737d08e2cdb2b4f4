/*
 * Converts between WAV files and one float vector per channel, splitting and joining multi-byte
 * fields by hand so the host's byte order does not matter. Reading takes two passes: readWavInfo
 * walks the chunks to settle format, data offset and frame count, then readWav reopens the file
 * and decodes from that offset in slices. Writing checks its arguments, builds the header in
 * memory and streams interleaved samples after it. Refused input and failed file operations
 * surface as WavError.
 */
#include "neural/dsp/WavFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace neural
{
namespace
{
constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatFloat = 3;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// The tail shared by every KSDATAFORMAT_SUBTYPE GUID; the first two bytes are the format tag.
constexpr std::array<unsigned char, 14> subformatGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before its shift: left as int, a top byte of 0x80 or more shifted by 24
    // would land in the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void put16(std::vector<unsigned char>& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v & 0xFF));
    out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v)
{
    // The low half goes first, so 0x11223344 is written as 44 33 22 11.
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putId(std::vector<unsigned char>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

bool readAt(std::ifstream& file, std::int64_t offset, unsigned char* into, std::size_t bytes)
{
    // An earlier short read leaves failbit set, and seekg does nothing on a failed stream, so the
    // state is cleared first.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(bytes));
    return file.gcount() == static_cast<std::streamsize>(bytes);
}

std::int64_t fileSizeOf(std::ifstream& file)
{
    file.seekg(0, std::ios::end);
    const auto end = file.tellg();
    if (end < 0)
        throw WavError("cannot determine the file size");
    return static_cast<std::int64_t>(end);
}

std::ifstream openForReading(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw WavError("cannot open '" + path + "' for reading");
    return file;
}

// Fills info's format fields from the body of a "fmt " chunk.
void parseFormat(const unsigned char* fmt, std::uint32_t size, WavInfo& info)
{
    if (size < 16)
        throw WavError("fmt chunk is too short");

    // The byte rate and block align at bytes 8 to 13 are passed over; the frame size is later
    // derived from channels and bits.
    std::uint16_t tag = le16(fmt);
    const int channels = le16(fmt + 2);
    const std::uint32_t rate = le32(fmt + 4);
    const int bits = le16(fmt + 14);

    if (tag == formatExtensible)
    {
        // The extension needs 22 bytes after its own 2-byte size field at 16, which gives 18 + 22
        // = 40.
        if (size < 40 || le16(fmt + 16) < 22)
            throw WavError("WAVE_FORMAT_EXTENSIBLE fmt chunk is too short");
        if (std::memcmp(fmt + 26, subformatGuidTail.data(), subformatGuidTail.size()) != 0)
            throw WavError("unsupported WAVE_FORMAT_EXTENSIBLE sub-format");
        // The GUID fills bytes 24 to 39. Its first two bytes replace the extensible tag, so the
        // checks below treat both header styles alike.
        tag = le16(fmt + 24);
    }

    if (tag == formatPcm)
    {
        // decodeSample takes whatever is not 16 or 24 as 32 bits, so a new depth has to be added
        // in both places.
        if (bits != 16 && bits != 24 && bits != 32)
            throw WavError("unsupported PCM bit depth " + std::to_string(bits));
        info.isFloat = false;
    }
    else if (tag == formatFloat)
    {
        if (bits != 32)
            throw WavError("unsupported float bit depth " + std::to_string(bits));
        info.isFloat = true;
    }
    else
    {
        throw WavError("unsupported WAV format tag " + std::to_string(tag));
    }

    if (channels < 1 || channels > 2)
        throw WavError("it has " + std::to_string(channels) + " channels, and only mono or stereo is read");

    info.channels = channels;
    info.bitsPerSample = bits;
    info.sampleRate = rate == 0 ? -1.0 : static_cast<double>(rate);
}

float decodeSample(const unsigned char* p, int bits, bool isFloat)
{
    if (isFloat)
    {
        const std::uint32_t raw = le32(p);
        float value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    switch (bits)
    {
    case 16:
        // The cast to int16_t brings back the sign: bytes 00 80 give -32768 and so exactly -1.0,
        // while the largest value, 32767, stays just under 1.0.
        return static_cast<float>(static_cast<std::int16_t>(le16(p)) * (1.0 / 32768.0));
    case 24:
    {
        std::int32_t value = p[0] | (p[1] << 8) | (p[2] << 16);
        // Bit 23 is the sign. Bytes FF FF FF make 16777215, and subtracting 16777216 gives -1.
        if ((value & 0x800000) != 0)
            value -= 0x1000000;
        return static_cast<float>(value * (1.0 / 8388608.0));
    }
    default:
        // Scaled in double and rounded to float once, so the topmost values, such as 2147483647,
        // come out as 1.0.
        return static_cast<float>(static_cast<std::int32_t>(le32(p)) * (1.0 / 2147483648.0));
    }
}
} // namespace

WavInfo readWavInfo(const std::string& path)
{
    auto file = openForReading(path);
    const std::int64_t fileSize = fileSizeOf(file);

    unsigned char riff[12];
    if (!readAt(file, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw WavError("not a RIFF/WAVE file");

    WavInfo info;
    bool haveFormat = false;
    bool haveData = false;
    std::int64_t dataBytes = 0;

    // The RIFF size field is often wrong in the wild, so the walk is bounded by the file itself.
    std::int64_t position = 12;
    // The two chunks may come in either order, and the first of each kind counts. Positions are
    // 64-bit, so adding a 32-bit size cannot wrap.
    while (position + 8 <= fileSize && !(haveFormat && haveData))
    {
        unsigned char header[8];
        if (!readAt(file, position, header, sizeof header))
            break;
        const std::uint32_t size = le32(header + 4);
        const std::int64_t body = position + 8;
        const std::int64_t present = fileSize - body;

        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat)
        {
            unsigned char fmt[40] = {};
            // Reads at most the 40 bytes parseFormat looks at, but passes it the declared size, so
            // its length checks still see what the chunk claims.
            const auto wanted = static_cast<std::size_t>(std::min<std::uint32_t>(size, 40));
            if (static_cast<std::int64_t>(wanted) > present || !readAt(file, body, fmt, wanted))
                throw WavError("fmt chunk is truncated");
            parseFormat(fmt, size, info);
            haveFormat = true;
        }
        else if (std::memcmp(header, "data", 4) == 0 && !haveData)
        {
            info.dataOffset = body;
            // With 1000 bytes declared and 600 left, this gives 600. The step to the next chunk
            // still uses the declared 1000, which ends the walk.
            dataBytes = std::min<std::int64_t>(size, present);
            haveData = true;
        }
        // Chunks are padded to an even length; the pad byte is not counted in the size.
        position = body + static_cast<std::int64_t>(size) + (size & 1u);
    }

    if (!haveFormat)
        throw WavError("no fmt chunk");
    if (!haveData)
        throw WavError("no data chunk");

    const std::int64_t frameBytes = static_cast<std::int64_t>(info.channels) * (info.bitsPerSample / 8);
    // Whole frames only: 10 data bytes of 16-bit stereo, at 4 bytes a frame, give 2 frames and the
    // last 2 bytes are ignored. parseFormat's checks keep the divisor above zero.
    info.frames = dataBytes / frameBytes;
    if (info.frames == 0)
        throw WavError("the WAV holds no samples");
    return info;
}

WavData readWav(const std::string& path)
{
    WavData data;
    data.info = readWavInfo(path);
    const WavInfo& info = data.info;

    const int bytesPerSample = info.bitsPerSample / 8;
    const std::size_t frameBytes = static_cast<std::size_t>(info.channels * bytesPerSample);
    const auto frames = static_cast<std::size_t>(info.frames);
    // The frame count comes from the clipped data size, so a size field larger than the file does
    // not inflate this allocation.
    data.channels.assign(static_cast<std::size_t>(info.channels), std::vector<float>(frames));

    auto file = openForReading(path);
    // Read in slices so the raw bytes never need a second whole-file buffer.
    constexpr std::size_t sliceFrames = 16384;
    std::vector<unsigned char> slice(sliceFrames * frameBytes);
    for (std::size_t start = 0; start < frames; start += sliceFrames)
    {
        const std::size_t count = std::min(sliceFrames, frames - start);
        const auto offset = info.dataOffset + static_cast<std::int64_t>(start * frameBytes);
        // The file may have shrunk since the header pass; a short slice throws rather than leaving
        // zeros in the result.
        if (!readAt(file, offset, slice.data(), count * frameBytes))
            throw WavError("the data chunk could not be read");

        const unsigned char* p = slice.data();
        for (std::size_t frame = 0; frame < count; ++frame)
            for (int channel = 0; channel < info.channels; ++channel, p += bytesPerSample)
            {
                const float value = decodeSample(p, info.bitsPerSample, info.isFloat);
                // Just the float format can fail here, since scaled integers are finite.
                if (!std::isfinite(value))
                    throw WavError("the WAV holds a non-finite sample at frame "
                                   + std::to_string(start + frame));
                data.channels[static_cast<std::size_t>(channel)][start + frame] = value;
            }
    }
    return data;
}

void writeFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                   double sampleRate)
{
    if (channels.empty() || channels.size() > 0xFFFF)
        throw WavError("a WAV needs between 1 and 65535 channels");
    const std::size_t frames = channels.front().size();
    for (const auto& channel : channels)
        if (channel.size() != frames)
            throw WavError("every channel of a WAV must have the same length");
    // The negated comparison refuses NaN too; infinity fails the upper limit.
    if (!(sampleRate > 0.0) || std::round(sampleRate) > 4294967295.0)
        throw WavError("a WAV needs a positive sample rate");

    const auto channelCount = static_cast<std::uint32_t>(channels.size());
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(frames) * channelCount * 4u;
    // The RIFF size field must hold 36 + dataBytes in 32 bits: 4 for the WAVE id, 24 for the fmt
    // chunk with its header and 8 for the data chunk's header.
    if (dataBytes > 0xFFFFFFFFull - 36u)
        throw WavError("too much audio for one WAV file");

    const auto rate = static_cast<std::uint32_t>(std::round(sampleRate));
    std::vector<unsigned char> header;
    putId(header, "RIFF");
    put32(header, static_cast<std::uint32_t>(36 + dataBytes));
    putId(header, "WAVE");
    putId(header, "fmt ");
    put32(header, 16);
    put16(header, formatFloat);
    put16(header, channelCount);
    put32(header, rate);
    put32(header, rate * channelCount * 4u);
    put16(header, channelCount * 4u);
    put16(header, 32);
    putId(header, "data");
    put32(header, static_cast<std::uint32_t>(dataBytes));

    // Opening truncates, so the argument checks come first: a refused call leaves an existing file
    // as it was.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        throw WavError("cannot open '" + path + "' for writing");
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));

    // Interleave through a small buffer, little-endian whatever the host order.
    std::vector<unsigned char> slice;
    constexpr std::size_t sliceFrames = 16384;
    for (std::size_t start = 0; start < frames && file; start += sliceFrames)
    {
        const std::size_t count = std::min(sliceFrames, frames - start);
        slice.clear();
        for (std::size_t frame = start; frame < start + count; ++frame)
            for (const auto& channel : channels)
            {
                std::uint32_t raw;
                std::memcpy(&raw, &channel[frame], sizeof raw);
                put32(slice, raw);
            }
        file.write(reinterpret_cast<const char*>(slice.data()), static_cast<std::streamsize>(slice.size()));
    }
    // Buffered bytes may be written out as late as close, which sets failbit if that fails, so the
    // stream is tested afterwards. The test also catches a failed write that ended the loop early.
    file.close();
    if (!file)
        throw WavError("could not write '" + path + "'");
}
} // namespace neural
