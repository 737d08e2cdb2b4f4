/*
 * Checks writeFloatWav by reading its files back with readWav, and checks which arguments it
 * refuses. Mono and stereo files have to survive the trip bit for bit, and input that cannot form
 * a file has to end in WavError.
 */
#include "neural/dsp/WavFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <limits>

namespace
{
std::string tempPath(const char* name) { return quorvane_test::temporaryHome() + "/" + name; }

TEST(WavFileWrite, FloatWavReadsBackBitExactly)
{
    // Holds values a careless path would alter: a denormal, negative zero, and samples beyond full
    // scale.
    const std::vector<std::vector<float>> channels = {
        {0.0f, -1.0f, 1.5f, std::numeric_limits<float>::denorm_min(), 0.333333f},
        {1e-20f, 2.0f, -0.5f, -0.0f, 7.0f}};
    for (std::size_t count : {1u, 2u})
    {
        const std::vector<std::vector<float>> written(channels.begin(), channels.begin() + static_cast<long>(count));
        const auto path = tempPath("roundtrip.wav");
        neural::writeFloatWav(path, written, 44100.0);
        // A 44-byte header and 4 bytes per sample: 64 bytes for five mono samples, 84 for stereo.
        EXPECT_EQ(std::filesystem::file_size(path), 44u + 4u * 5u * count);

        const auto back = neural::readWav(path);
        EXPECT_TRUE(back.info.isFloat);
        EXPECT_EQ(back.info.bitsPerSample, 32);
        EXPECT_EQ(back.info.sampleRate, 44100.0);
        ASSERT_EQ(back.channels.size(), count);
        for (std::size_t c = 0; c < count; ++c)
            for (std::size_t i = 0; i < 5; ++i)
                EXPECT_EQ(std::memcmp(&back.channels[c][i], &written[c][i], sizeof(float)), 0) << c << " " << i;
    }
}

TEST(WavFileWrite, RefusesWhatCannotBeAWav)
{
    const auto path = tempPath("refused.wav");
    // In order: no channels, channels of unequal length, a rate of zero, a NaN rate, and a folder
    // that does not exist. NaN needs its own case because a test such as rate <= 0 is false for
    // it.
    EXPECT_THROW(neural::writeFloatWav(path, {}, 48000.0), neural::WavError);
    EXPECT_THROW(neural::writeFloatWav(path, {{1.0f, 2.0f}, {1.0f}}, 48000.0), neural::WavError);
    EXPECT_THROW(neural::writeFloatWav(path, {{1.0f}}, 0.0), neural::WavError);
    EXPECT_THROW(neural::writeFloatWav(path, {{1.0f}}, std::numeric_limits<double>::quiet_NaN()), neural::WavError);
    EXPECT_THROW(neural::writeFloatWav(tempPath("no/such/folder/out.wav"), {{1.0f}}, 48000.0), neural::WavError);
}
} // namespace
