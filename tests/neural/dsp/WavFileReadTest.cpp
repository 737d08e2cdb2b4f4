/*
 * Writes small WAV files byte by byte into the temporary home and checks how the reader judges
 * them. There are two entry points: readWavInfo looks at the header alone, while readWav also
 * decodes the samples into one vector per channel. Format faults have to be refused by both with
 * WavError, but a bad sample value only by readWav. Further cases cover sizes that disagree with
 * the file, unrelated chunks, a missing rate and a file of about 4 GiB, and the last one reads the
 * stored fixtures.
 */
#include "neural/dsp/WavFile.h"
#include "tests/neural/dsp/WavBytes.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <unistd.h>

using namespace wav_bytes;

namespace
{
// One file the reader has to accept, with the decoded values it has to give. The initialisers of
// format follow the field order tag, channels, rate, bits, subformat.
struct AcceptedCase
{
    const char* name;
    Format format;
    Bytes samples;            // interleaved, as stored
    std::vector<float> left;  // expected channel 0
    std::vector<float> right; // expected channel 1 (stereo only)
};

std::vector<AcceptedCase> acceptedCases()
{
    std::vector<AcceptedCase> cases;
    // Signed samples are divided by 32768, so 0x8000 becomes exactly -1 while 0x7FFF stays just
    // below 1. The 24-bit case does the same with 8388608, and 0xFFFFFF there checks sign
    // extension: it is -1, not a large positive number.
    cases.push_back({"pcm16", {1, 1, 48000, 16}, Bytes().u16(0x8000).u16(0).u16(0x4000).u16(0x7FFF),
                     {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}, {}});
    cases.push_back({"pcm24", {1, 1, 44100, 24},
                     Bytes().u24(0x800000).u24(0x400000).u24(0x000001).u24(0xFFFFFF),
                     {-1.0f, 0.5f, 1.0f / 8388608.0f, -1.0f / 8388608.0f}, {}});
    cases.push_back({"pcm32", {1, 1, 96000, 32}, Bytes().u32(0x80000000u).u32(0x40000000u).u32(0xC0000000u),
                     {-1.0f, 0.5f, -0.5f}, {}});
    // Float samples pass through unscaled and unclipped: 1.5 stays above full scale and 1e-30 is
    // not flushed to zero.
    cases.push_back({"float32", {3, 1, 48000, 32}, Bytes().f32(-0.25f).f32(1.5f).f32(1e-30f),
                     {-0.25f, 1.5f, 1e-30f}, {}});
    // Interleaved as left, right, left, right: 0x4000 and 0x2000 go to the left channel as 0.5 and
    // 0.25, 0xC000 and 0 to the right as -0.5 and 0.
    cases.push_back({"stereo16", {1, 2, 48000, 16}, Bytes().u16(0x4000).u16(0xC000).u16(0x2000).u16(0x0000),
                     {0.5f, 0.25f}, {-0.5f, 0.0f}});
    // With tag 0xFFFE the real coding is in the subformat: 1 means PCM here and 3 means float in
    // the next case.
    cases.push_back({"extensiblePcm24", {0xFFFE, 2, 48000, 24, 1},
                     Bytes().u24(0x200000).u24(0xE00000), {0.25f}, {-0.25f}});
    cases.push_back({"extensibleFloat", {0xFFFE, 1, 48000, 32, 3}, Bytes().f32(0.125f).f32(-2.0f),
                     {0.125f, -2.0f}, {}});
    return cases;
}

TEST(WavFileRead, AcceptedFormatsReadAtTheirScales)
{
    for (const auto& c : acceptedCases())
    {
        SCOPED_TRACE(c.name);
        const auto path = writeFile(std::string(c.name) + ".wav",
                                    riff(Bytes().append(fmtChunk(c.format)).append(chunk("data", c.samples))));
        const auto wav = neural::readWav(path);
        EXPECT_EQ(wav.info.frames, static_cast<std::int64_t>(c.left.size()));
        EXPECT_EQ(wav.info.channels, c.format.channels);
        EXPECT_EQ(wav.info.sampleRate, static_cast<double>(c.format.rate));
        EXPECT_EQ(wav.info.bitsPerSample, c.format.bits);
        EXPECT_EQ(wav.info.isFloat, c.format.tag == 3 || (c.format.tag == 0xFFFE && c.format.subformat == 3));
        ASSERT_EQ(wav.channels.size(), static_cast<size_t>(c.format.channels));
        // Exact equality works because the expected values are representable as floats and the
        // scales are powers of two.
        EXPECT_EQ(wav.channels[0], c.left);
        if (c.format.channels == 2)
        {
            EXPECT_EQ(wav.channels[1], c.right);
        }

        // The header pass has to agree with the full read, since a caller may decide by the first
        // and then use the second.
        const auto info = neural::readWavInfo(path);
        EXPECT_EQ(info.frames, wav.info.frames);
        EXPECT_EQ(info.channels, wav.info.channels);
    }
}

TEST(WavFileRead, RefusesWhatItDoesNotPlay)
{
    // Six bytes: one frame for three 16-bit channels, but three frames for a mono format. Cases
    // that use it have enough data, so the format is what gets them refused.
    const Bytes oneFrame16 = Bytes().u16(0).u16(0).u16(0);
    struct RefusedCase
    {
        const char* name;
        Bytes file;
    };
    // Each file has one fault. In shortFmt the format chunk holds only 8 bytes; in truncatedFmt it
    // claims 16 but the file ends after 4. In partialFrameOnly 2 bytes are present where a stereo
    // frame needs 4, which leaves zero whole frames.
    const std::vector<RefusedCase> cases = {
        {"eightBit", riff(Bytes().append(fmtChunk({1, 1, 48000, 8})).append(chunk("data", Bytes().u16(0x8080))))},
        {"threeChannels", riff(Bytes().append(fmtChunk({1, 3, 48000, 16})).append(chunk("data", oneFrame16)))},
        {"noChannels", riff(Bytes().append(fmtChunk({1, 0, 48000, 16})).append(chunk("data", oneFrame16)))},
        {"adpcm", riff(Bytes().append(fmtChunk({2, 1, 48000, 16})).append(chunk("data", oneFrame16)))},
        {"float64", riff(Bytes().append(fmtChunk({3, 1, 48000, 64})).append(chunk("data", Bytes().u32(0).u32(0))))},
        {"pcm20", riff(Bytes().append(fmtChunk({1, 1, 48000, 20})).append(chunk("data", oneFrame16)))},
        {"extensibleCompressed",
         riff(Bytes().append(fmtChunk({0xFFFE, 1, 48000, 16, 2})).append(chunk("data", oneFrame16)))},
        {"zeroFrames", riff(Bytes().append(fmtChunk({1, 1, 48000, 16})).append(chunk("data", Bytes())))},
        {"partialFrameOnly", riff(Bytes().append(fmtChunk({1, 2, 48000, 16})).append(chunk("data", Bytes().u16(1))))},
        {"noFmt", riff(Bytes().append(chunk("data", oneFrame16)))},
        {"noData", riff(Bytes().append(fmtChunk({1, 1, 48000, 16})))},
        {"shortFmt", riff(Bytes().append(chunk("fmt ", Bytes().u16(1).u16(1).u32(48000)))
                              .append(chunk("data", oneFrame16)))},
        {"truncatedFmt", riff(Bytes().id("fmt ").u32(16).u16(1).u16(1))},
        {"rifx", [] {
             // Builds an otherwise valid file and turns its fourth byte from F to X, so the
             // leading id alone is at fault. The lambda is called on the spot to give the table a
             // value.
             auto b = riff(Bytes().append(fmtChunk({1, 1, 48000, 16})).append(chunk("data", Bytes().u16(0))));
             b.data[3] = 'X';
             return b;
         }()},
        {"notWave", Bytes().id("RIFF").u32(4).id("AVI ")},
        {"empty", Bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = writeFile(std::string(c.name) + ".wav", c.file);
        // The header pass has to refuse these by itself, without relying on the sample read.
        EXPECT_THROW(neural::readWavInfo(path), neural::WavError);
        EXPECT_THROW(neural::readWav(path), neural::WavError);
    }
    // A file that cannot be opened gives the same error type as a malformed one, so callers need
    // one handler.
    EXPECT_THROW(neural::readWav(quorvane_test::temporaryHome() + "/missing.wav"), neural::WavError);
}

TEST(WavFileRead, RefusesANonFiniteSampleOnlyWhenReadingSamples)
{
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        // The bad value is the very last sample, in the right channel of frame 1, so checking only
        // the first channel or the first frame would miss it.
        const auto path = writeFile("nonfinite.wav", riff(Bytes().append(fmtChunk({3, 2, 48000, 32}))
                                                              .append(chunk("data", Bytes().f32(0.1f).f32(0.2f)
                                                                                        .f32(0.3f).f32(bad)))));
        // The header pass judges only the format, so the length test can come first.
        EXPECT_EQ(neural::readWavInfo(path).frames, 2);
        EXPECT_THROW(neural::readWav(path), neural::WavError);
    }
}

TEST(WavFileRead, ClipsADataSizeBeyondTheFileToTheWholeFramesPresent)
{
    // Stereo 16-bit: 10 whole frames and half of another, while the chunk claims 1000 frames.
    Bytes samples;
    // 21 samples are 42 bytes; at 4 bytes a frame that is 10 whole frames with 2 bytes left over.
    for (int i = 0; i < 21; ++i)
        samples.u16(static_cast<std::uint32_t>(i * 100));
    // 4000 is the stated size of the data chunk, overriding the real 42 bytes.
    const auto path = writeFile("truncated.wav", riff(Bytes().append(fmtChunk({1, 2, 48000, 16}))
                                                          .append(chunk("data", samples, 4000))));
    const auto wav = neural::readWav(path);
    EXPECT_EQ(wav.info.frames, 10);
    ASSERT_EQ(wav.channels[1].size(), 10u);
    // Frame 9 on the right is sample 9 × 2 + 1 = 19, stored as 1900.
    EXPECT_FLOAT_EQ(wav.channels[1][9], 1900.0f / 32768.0f);
}

TEST(WavFileRead, SkipsOtherChunksWithTheirOddPadding)
{
    // The pad byte is not counted in a chunk's size. A reader that ignored it would look for the
    // next id one byte early and find neither the format nor the data. The trailing chunk checks
    // that content after the data does no harm.
    const auto path = writeFile(
        "chunks.wav",
        riff(Bytes()
                 .append(chunk("JUNK", Bytes().u16(0xAAAA).u24(0xBBBBBB)))   // 5 bytes + pad
                 .append(fmtChunk({1, 1, 22050, 16}))
                 .append(chunk("LIST", Bytes().u24(0x414141)))               // 3 bytes + pad
                 .append(chunk("data", Bytes().u16(0x1000).u16(0xF000)))
                 .append(chunk("smpl", Bytes().u16(1)))));
    const auto wav = neural::readWav(path);
    EXPECT_EQ(wav.info.sampleRate, 22050.0);
    EXPECT_EQ(wav.channels[0], (std::vector<float>{0.125f, -0.125f}));
}

TEST(WavFileRead, ReportsARateOfZeroAsNoRate)
{
    const auto path = writeFile("norate.wav", riff(Bytes().append(fmtChunk({1, 1, 0, 16}))
                                                       .append(chunk("data", Bytes().u16(0x4000)))));
    // A rate of 0 is no reason to refuse the file: it is reported as -1 and the samples still
    // decode.
    EXPECT_EQ(neural::readWavInfo(path).sampleRate, -1.0);
    EXPECT_EQ(neural::readWav(path).channels[0], std::vector<float>{0.5f});
}

TEST(WavFileRead, JudgesAMultiGigabyteFileFromItsHeaderAlone)
{
    // A sparse file: the header claims about 4 GiB of stereo 24-bit data, all of it present
    // as holes. Reading it would take seconds and gigabytes; the header pass takes neither.
    const std::uint32_t dataBytes = 0xFFFFFFF0u - 0xFFFFFFF0u % 6u;
    // The data header is added after riff has computed its size, so the outer size field covers
    // the format chunk alone. The frame count has to come from the data chunk and the real file
    // length.
    auto header = riff(Bytes().append(fmtChunk({1, 2, 48000, 24})).id("data").u32(dataBytes));
    const auto path = writeFile("huge.wav", header);
    // The sum exceeds 32 bits, hence the wider type before adding.
    const auto fileBytes = static_cast<std::uintmax_t>(header.data.size()) + dataBytes;
    std::filesystem::resize_file(path, fileBytes);

    // Starts after the file is built, so the setup's own allocations are not counted.
    quorvane_test::AllocationGuard guard;
    const auto info = neural::readWavInfo(path);
    if (quorvane_test::AllocationGuard::counts())
        EXPECT_LT(guard.count(), 32) << "the header pass must not buffer the data";
    else
        QUORVANE_NOTE_ALLOCATIONS_UNCOUNTED();
    EXPECT_EQ(info.frames, static_cast<std::int64_t>(dataBytes / 6u));
    EXPECT_GT(static_cast<double>(info.frames) / info.sampleRate, 2.0);
}

TEST(WavFileRead, ReadsTheSharedFixtures)
{
    const auto input = neural::readWav(quorvane_test::fixturePath("nam/input.wav"));
    // 144000 frames at 48000 Hz are three seconds; the golden file below has the same length and
    // rate.
    EXPECT_EQ(input.info.frames, 144000);
    EXPECT_EQ(input.info.sampleRate, 48000.0);
    EXPECT_EQ(input.info.channels, 1);
    EXPECT_EQ(input.info.bitsPerSample, 24);
    EXPECT_FALSE(input.info.isFloat);
    float peak = 0.0f;
    for (float x : input.channels[0])
        peak = std::max(peak, std::abs(x));
    EXPECT_NEAR(peak, 0.95f, 1e-3f);
    // The first quarter second is silence.
    for (int i = 0; i < 12000; ++i)
        ASSERT_EQ(input.channels[0][static_cast<size_t>(i)], 0.0f) << i;

    const auto golden = neural::readWav(quorvane_test::fixturePath("nam/standard.golden.wav"));
    EXPECT_EQ(golden.info.frames, 144000);
    EXPECT_EQ(golden.info.sampleRate, 48000.0);
    EXPECT_EQ(golden.info.channels, 1);
    EXPECT_TRUE(golden.info.isFloat);
}
} // namespace
