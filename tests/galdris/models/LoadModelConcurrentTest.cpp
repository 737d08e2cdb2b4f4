/*
 * Loads the same five files and one private file per thread from six threads at once, then loads
 * the shared files again on the main thread to see that no loudness is measured twice. The threads
 * report through an atomic counter, which is checked after all of them have been joined.
 */
#include "galdris/models/ModelLoader.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// The message thread, the measurement thread and the download worker all load at once.
TEST(LoadModelConcurrent, ParallelLoadsOfSharedAndPrivateFilesAreClean)
{
    const std::vector<std::filesystem::path> shared = {
        model_files::writeJson("shared.nam", model_files::linearNam({0.5f, 0.25f}, false, 48000)),
        model_files::writeJson("shared.aidax", model_files::denseAida(0.25f)),
        model_files::writeWav("shared.wav", {model_files::impulse(64)}, 44100),
        quorvane_test::fixturePath("nam/lstm_1x3.nam"),
        quorvane_test::fixturePath("nam/standard.nam"),
    };

    constexpr int threadCount = 6;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        const auto own = model_files::writeJson("own" + std::to_string(t) + ".nam",
                                                model_files::identityNam(t % 2 == 0 ? 48000 : 44100));
        // The path is captured by value because it ends with the loop iteration; everything
        // captured by reference lives until after the joins.
        threads.emplace_back([&, own] {
            // Holds the threads until all are created, so that their loads really overlap.
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < 2; ++round)
            {
                for (const auto& path : shared)
                {
                    auto result = galdris::loadModelFile(path);
                    if (result.status != 0)
                        ++failures;
                    else
                        result.model->prepare(44100, 256);
                }
                auto mine = galdris::loadModelFile(own);
                // The status is tested first, because a failed load may have no model to ask. A
                // private file must also come back with its loudness known.
                if (mine.status != 0 || !mine.model->info().hasLoudness)
                    ++failures;
            }
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Every captured file without a stated loudness ended in the cache once for all.
    const auto before = galdris::detail::loudnessMeasurements();
    for (const auto& path : shared)
        galdris::loadModelFile(path);
    EXPECT_EQ(galdris::detail::loudnessMeasurements(), before);
}
