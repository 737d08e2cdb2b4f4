/*
 * Checks the noise used for measuring loudness, the measurement itself and when loading a file
 * takes one. Gain-only captures give known answers: the signal's RMS of 0.1785 times the gain, in
 * dB. Tests of when measuring happens compare galdris::detail::loudnessMeasurements() before and
 * after, since that count also includes measurements by other tests in the process.
 */
#include "galdris/models/LoudnessSignal.h"
#include "galdris/models/ModelLoader.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/TempHome.h"

#include "neural/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numeric>

namespace
{
namespace fs = std::filesystem;

// Energy of the signal between two frequencies, from one FFT over the whole second.
double bandEnergy(const std::vector<std::complex<float>>& spectrum, double low, double high)
{
    double energy = 0.0;
    // The lower edge counts and the upper does not, so adjoining bands share no bin.
    for (std::size_t bin = 0; bin < spectrum.size(); ++bin) // 1 Hz per bin
        if (static_cast<double>(bin) >= low && static_cast<double>(bin) < high)
            energy += std::norm(std::complex<double>(spectrum[bin]));
    return energy;
}

// A gain-only capture without loudness metadata: its loudness is the signal's level plus
// the gain in dB.
nlohmann::json gainCapture(float gain) { return model_files::linearNam({gain}, false, 48000); }
} // namespace

TEST(LoudnessSignal, IsOneSecondOfPinkNoiseAtMinus15Dbfs)
{
    const auto& signal = galdris::loudnessTestSignal();
    // ASSERT, because the FFT below reads 48000 samples from this buffer.
    ASSERT_EQ(signal.size(), 48000u);
    EXPECT_EQ(&signal, &galdris::loudnessTestSignal()); // one table for every measurement

    double power = 0.0;
    float peak = 0.0f;
    for (const float x : signal)
    {
        power += static_cast<double>(x) * x;
        peak = std::max(peak, std::abs(x));
        // 24-bit values.
        EXPECT_EQ(std::round(x * 8388608.0), x * 8388608.0);
    }
    // The RMS level: 20 * log10(0.1785) is about -14.97 dB.
    EXPECT_NEAR(std::sqrt(power / 48000.0), 0.1785, 1e-5);
    EXPECT_LT(peak, 0.95f);

    neural::RealFft fft(48000);
    std::vector<std::complex<float>> spectrum(static_cast<std::size_t>(fft.bins()));
    fft.forward(signal.data(), spectrum.data());
    // Equal energy per octave, down to below 50 Hz, within 2 dB of the 1-2 kHz octave.
    const double reference = bandEnergy(spectrum, 1000, 2000);
    // Each value is the lower edge of an octave, so 400 stands for 400 to 800 Hz.
    for (const double low : {25.0, 50.0, 100.0, 400.0, 4000.0})
    {
        SCOPED_TRACE(low);
        // Energies take 10 * log10, so 2 dB allows a ratio between about 0.63 and 1.58.
        EXPECT_NEAR(10.0 * std::log10(bandEnergy(spectrum, low, 2 * low) / reference), 0.0, 2.0);
    }
}

TEST(Loudness, MeasureLoudnessOfAGainIsTheSignalLevelPlusTheGain)
{
    for (const float gain : {1.0f, 0.5f, 2.0f})
    {
        auto result = galdris::loadByFileType(model_files::writeJson("gain.nam", gainCapture(gain)));
        ASSERT_EQ(result.status, 0) << result.detail;
        // A gain of 0.5 should measure about -20.99 dB and a gain of 2 about -8.95 dB.
        EXPECT_NEAR(galdris::measureLoudness(*result.model), 20.0 * std::log10(0.1785 * gain), 1e-3) << gain;
    }
    // A network whose output is silence measures at the floor, not minus infinity.
    auto silent = galdris::loadByFileType(model_files::writeJson("silent.nam", gainCapture(0.0f)));
    ASSERT_EQ(silent.status, 0);
    // -240 dB corresponds to an amplitude of 1e-12.
    EXPECT_DOUBLE_EQ(galdris::measureLoudness(*silent.model), -240.0);
}

// Loads one file four times and follows the counter: the first load measures, the next two reuse
// the result, and a changed modification time forces a new measurement.
TEST(Loudness, MeasuredOncePerFileVersionAndAgainAfterTouch)
{
    const auto path = model_files::writeJson("measured.nam", gainCapture(0.5f));
    const auto before = galdris::detail::loudnessMeasurements();

    auto first = galdris::loadModelFile(path);
    ASSERT_EQ(first.status, 0) << first.detail;
    EXPECT_TRUE(first.model->info().hasLoudness);
    EXPECT_TRUE(first.model->info().loudnessMeasured);
    EXPECT_NEAR(first.model->info().loudnessDb, 20.0 * std::log10(0.1785 * 0.5), 1e-3);
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before + 1);

    auto second = galdris::loadModelFile(path);
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before + 1);
    EXPECT_TRUE(second.model->info().loudnessMeasured);
    // Exact equality, because the value is reused and not computed again.
    EXPECT_EQ(second.model->info().loudnessDb, first.model->info().loudnessDb);

    // Reached by another spelling of the same path: the same entry.
    auto dotted = galdris::loadModelFile(path.parent_path() / "." / ".." / path.parent_path().filename() / path.filename());
    // The path above leaves the folder through ".." and enters it again, so a lookup by the raw
    // path text would have measured a second time.
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before + 1);
    EXPECT_TRUE(dotted.model->info().loudnessMeasured);

    // Moves the time and leaves the content alone, so the time by itself must trigger the
    // measurement. Ten seconds is also clear of coarse file system timestamps.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
    auto touched = galdris::loadModelFile(path);
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before + 2);
    EXPECT_TRUE(touched.model->info().loudnessMeasured);
}

TEST(Loudness, FilesThatCarryLoudnessOrAreCabinetsAreNotMeasured)
{
    const auto before = galdris::detail::loudnessMeasurements();

    auto document = gainCapture(0.5f);
    // Far from the -20.99 dB that measuring this gain would give, so the two cannot be confused.
    // It is exact in binary, which allows the strict comparison below.
    document["metadata"] = {{"loudness", -7.25}};
    auto stated = galdris::loadModelFile(model_files::writeJson("stated.nam", document));
    ASSERT_EQ(stated.status, 0) << stated.detail;
    EXPECT_TRUE(stated.model->info().hasLoudness);
    EXPECT_FALSE(stated.model->info().loudnessMeasured);
    EXPECT_EQ(stated.model->info().loudnessDb, -7.25);

    auto cabinet = galdris::loadModelFile(model_files::writeWav("cab.wav", {model_files::impulse(16)}, 48000));
    ASSERT_EQ(cabinet.status, 0) << cabinet.detail;
    EXPECT_FALSE(cabinet.model->info().hasLoudness);

    // Checked after both loads, so neither the capture nor the cabinet may have measured.
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before);
}

TEST(Loudness, AidaModelsAreMeasuredToo)
{
    auto result = galdris::loadModelFile(model_files::writeJson("half.aidax", model_files::denseAida(0.5f)));
    ASSERT_EQ(result.status, 0) << result.detail;
    EXPECT_TRUE(result.model->info().loudnessMeasured);
    // The same figure as for a NAM capture with gain 0.5, about -20.99 dB.
    EXPECT_NEAR(result.model->info().loudnessDb, 20.0 * std::log10(0.1785 * 0.5), 1e-3);
}

TEST(Loudness, ReferenceCapturesBesideTheirMetadata)
{
    // Printed for the record: the measurement against what the capture files state.
    for (const char* name : {"nam/wavenet_tiny.nam", "nam/lstm_1x3.nam"})
    {
        auto result = galdris::loadByFileType(quorvane_test::fixturePath(name));
        ASSERT_EQ(result.status, 0) << result.detail;
        const double stated = result.model->info().loudnessDb;
        // Measures directly, although the file already states a loudness, to get a second figure
        // for comparison.
        const double measured = galdris::measureLoudness(*result.model);
        std::printf("%s: measured %.3f dB, metadata %.3f dB\n", name, measured, stated);
        EXPECT_TRUE(std::isfinite(measured));
        EXPECT_NEAR(measured, stated, 1.5); // another pink noise than the capture tool's, so not exact
    }
}
