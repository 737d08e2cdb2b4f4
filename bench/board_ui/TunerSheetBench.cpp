// Full paints of the open tuner sheet at 1280 x 800 in JUCE's software renderer, one frame a
// 16 ms tick, while the needle swings: the figure to hold against half a tick (8 ms).
#include "bench/support/BoardBenchRig.h"
#include "board_ui/sheets/TunerSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// `hz` is the synthetic tone: 90 Hz swings the needle sharp of low E, 82.41 Hz is in tune and
// lights the steady glow. `cached` false paints every layer each frame, as the sheet did before
// it kept its still layers in images. Each iteration is one tick and one paint; only the paint
// is timed.
void tunerSheetPaint(benchmark::State& state, const char* hz, bool cached)
{
    // The sheet's timer and the fonts want JUCE's message system and a display (xvfb-run -a).
    const juce::ScopedJuceInitialiser_GUI juce;
    setenv("QUORVANE_BOARD_TUNER_HZ", hz, 1);
    const auto board = quorvane_bench::makeBoard(false);
    board::TunerSheet sheet(*board);
    unsetenv("QUORVANE_BOARD_TUNER_HZ");
    sheet.setBounds(0, 0, 1280, 800);
    sheet.setCachingStaticLayers(cached);
    sheet.open();

    juce::Image image(juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    auto* messages = juce::MessageManager::getInstance();
    for (auto _ : state)
    {
        state.PauseTiming();
        messages->runDispatchLoopUntil(16);
        state.ResumeTiming();
        juce::Graphics g(image);
        sheet.paintEntireComponent(g, false);
    }
    state.counters["needle_cents"] = sheet.needleState().position;
    sheet.close();
}
} // namespace

BENCHMARK_CAPTURE(tunerSheetPaint, moving_needle, "90", true)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tunerSheetPaint, in_tune_glow, "82.41", true)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tunerSheetPaint, moving_needle_uncached, "90", false)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tunerSheetPaint, in_tune_glow_uncached, "82.41", false)->Iterations(60)->Unit(benchmark::kMillisecond);
