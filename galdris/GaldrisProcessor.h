#pragma once

#include "engines/kit/DryDelay.h"
#include "galdris/CaptureInfo.h"
#include "galdris/dsp/ChainMeasurement.h"
#include "galdris/dsp/GaldrisEngine.h"
#include "galdris/dsp/LatencyPlan.h"
#include "galdris/library/ImportResult.h"
#include "galdris/library/Library.h"
#include "galdris/library/PreviewStore.h"
#include "galdris/library/UserPresetStore.h"
#include "galdris/MeasurementWorker.h"
#include "galdris/models/Model.h"
#include "platform/system/Clock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace galdris
{
// The four capture slots; the value is the slot index of every slot operation.
enum class Slot : int
{
    amp = 0,      // the player's amp capture
    cabinet = 1,  // the player's cabinet
    ampB = 2,     // the second guitarist's amp capture
    cabinetB = 3, // the second guitarist's cabinet
};

// Slot indices as the slot operations take them; the odd slots hold cabinets.
constexpr bool isValidSlot(int slot) { return slot >= 0 && slot <= 3; }
constexpr bool isCabinetSlot(int slot) { return slot == (int) Slot::cabinet || slot == (int) Slot::cabinetB; }

// What a slot plays when it plays a preview that was not kept yet.
struct SlotState
{
    juce::String previewPath; // empty when the slot plays no preview
    juce::String previewName;
    SourceInfo source;
    juce::String picturePath;
};

// What a chain measurement ran on, kept for the pass that follows it on the whole history.
struct MeasureRequest
{
    DualRig::ChainPaths first, second;
    GaldrisEngine::Params params;
    double sampleRate = 48000.0;
    std::vector<float> later; // the signal of the follow-up pass; empty for none
};

// The amp-capture pedal's processor. The board creates, owns, prepares and runs it under
// this processor's callback lock; no host ever sees it directly.
class GaldrisProcessor : public juce::AudioProcessor,
                         private juce::AsyncUpdater,
                         private juce::Timer,
                         private juce::AudioProcessorValueTreeState::Listener
{
public:
    GaldrisProcessor();
    ~GaldrisProcessor() override;

    const juce::String getName() const override { return "Galdris"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // Fades to the (delayed) dry signal and stays there until the next ordinary block.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    // Any thread (a host may save from its own): the state tree in JUCE's XML container.
    void getStateInformation(juce::MemoryBlock& destination) override;
    // Message thread; a block that is not a pedal state changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;
    // The parameter tree with what each slot plays and the current preset's name.
    juce::ValueTree buildState();
    // Message thread: parameters, slots (by library name, the path as fallback) and preset.
    void applyState(const juce::ValueTree& tree);

    // Message thread: plays downloaded model bytes in the slot from the preview folder, with
    // their source and picture; whether the preview plays.
    bool previewCapture(int slot, const juce::String& fileName, juce::MemoryBlock modelBytes,
                        const SourceInfo& source, juce::MemoryBlock pictureBytes);
    // Message thread: moves a slot's preview into the library with its source and picture.
    ImportResult keepPreview(int slot);

    // User presets, message thread; each change reads the presets file again first.
    // The name saved under (the clean name, "Untitled" for a blank one), empty on failure.
    juce::String saveUserPreset(const juce::String& name);
    // Applies the named preset, keeping the engaged switch; false when there is none.
    bool loadUserPreset(const juce::String& name);
    // 0 done, 1 no preset has the old name, 2 the new name is taken, 3 the new name is blank,
    // 4 the presets file could not be read or written.
    int renameUserPreset(const juce::String& oldName, const juce::String& newName);
    enum class PresetDeletion
    {
        deleted,
        notInList,  // no preset of that name (any more)
        notWritten, // the presets file could not be read or written; nothing changed
    };
    PresetDeletion deleteUserPreset(const juce::String& name);
    // A user preset is current and the pedal still plays it.
    bool presetUnchanged();
    // Whether a state tree matches a stored preset: its parameter values in single precision
    // ("engaged" and records only the current tree has aside) and every root property but "preset".
    static bool presetMatches(const juce::ValueTree& current, const juce::ValueTree& stored);
    // Mono or stereo out; the input is the output's channel set or mono.
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;

    // The twenty parameters, in the order of the tree and of a parameter dump.
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();
    // The parameters as the engine's record; lock-free, safe on the audio thread.
    GaldrisEngine::Params readParams() const;
    // 0 "One amp", 1 "Two amps", 2 "Two players"; always 0 with a one-channel output.
    int secondMode() const;
    // Whether a change of the record restarts the level match: input, level match and the
    // four amp and cabinet switches do; output, mix and the rest do not.
    static bool restartsLevelMatch(const GaldrisEngine::Params& before, const GaldrisEngine::Params& after);

    // "engaged" is above 0.5 and the first chain holds an amp capture.
    bool isActive() const;
    // Construction finished, "engaged" is above 0.5 and the host has not bypassed us.
    bool isEngaged() const;
    // Whether this processor reports latency: hostLatency when set, else the wrapper type.
    bool reportsLatency() const;
    // Message thread: what the latency plan depends on right now.
    LatencyInputs latencyInputs();
    // Recomputes the latency and the dry-path delay; tells listeners when the latency changed.
    void updateLatency();
    // Message thread: hands prepared models to the engine under the callback lock and frees
    // what they replaced after it. Slots 2 and 3 take secondModel for the third chain too;
    // null empties the slot.
    void installModels(std::unique_ptr<Model> model, Slot slot, std::unique_ptr<Model> secondModel);

    // Message thread: stores a chain measurement for the engine and re-plans with it.
    void applyMeasure(ChainMeasurement measurement);
    // Message thread: starts a new measurement generation for the present chain.
    void refreshMeasure();

    // A measurement as it runs on the aligner: it looks at the stop flag between blocks of
    // work and returns an invalid record when asked to stop.
    using MeasureJob = std::function<ChainMeasurement(const std::atomic<bool>& stopRequested)>;
    // Message thread: runs the job on the aligner. Its result reaches measureDone on the
    // message thread only while this processor lives, with followUp.
    void launchMeasureJob(int generation, MeasureJob job, MeasureRequest followUp = {});
    // Message thread: applies a result unless a newer request was made since, then starts
    // the follow-up pass when the request has a later signal.
    void measureDone(int generation, const ChainMeasurement& measurement, MeasureRequest followUp = {});
    // Message thread: the two chains as the measurement rebuilds them.
    void chainPaths(DualRig::ChainPaths& first, DualRig::ChainPaths& second);
    // Message thread: measures the chains on signal (the test phrase when empty) on the aligner.
    void launchMeasure(int generation, DualRig::ChainPaths first, DualRig::ChainPaths second,
                       GaldrisEngine::Params params, double rate, std::vector<float> signal,
                       std::vector<float> later);

    int measurementGeneration() const { return measureGeneration; }
    bool isMeasured() const { return measured; }
    // Whether the one-second wait for playing runs.
    bool isMeasureTimerRunning() const { return isTimerRunning(); }
    double getPreparedSampleRate() const { return sampleRate; }

    // The second player's seed of the processor constructed after c others.
    static std::uint32_t seedForInstance(std::uint32_t c);
    // Processors constructed in this process so far.
    static std::uint32_t instancesConstructed();

    // Slot operations, message thread. A failure posts its notice for the slot and returns
    // false; what the slot played before keeps playing.
    bool loadIntoSlot(const juce::File& file, int slot);
    // A capture built and prepared for the second chain; null on any failure.
    std::unique_ptr<Model> prepareModel(const juce::String& path);
    // Hands the models to the engine; a null model also forgets the slot's file.
    void setSlotModel(std::unique_ptr<Model> model, int slot, std::unique_ptr<Model> secondModel);
    // While no second amp is loaded the second chain plays copies of slots 0 and 1.
    void refreshChain();
    bool loadFromLibraryByName(const juce::String& name, int slot);
    void postNotice(juce::String text, int slot);
    bool loadCapture(const juce::File& file);
    bool loadCabinet(const juce::File& file);
    bool loadSlotFile(int slot, const juce::File& file);
    bool loadCaptureByName(const juce::String& name);
    bool loadCabinetByName(const juce::String& name);
    void clearSlot(int slot);
    void commitSlot(int slot);

    // Library operations for one slot, message thread; slots outside 0 to 3 are refused.
    // What each slot plays, for the face; reads no file.
    CaptureInfo captureInfo() const;
    // The library's cabinets for slots 1 and 3, its captures for 0 and 2, in library order.
    std::vector<LibraryEntry> libraryForSlot(int slot) const;
    // Whether stepping would reach another entry; lists the library.
    bool canStepLibrary(int slot) const;
    // The same over entries already listed (the whole library), so one listing serves every slot.
    bool canStepLibrary(int slot, const std::vector<LibraryEntry>& entries) const;
    // Loads the next (direction > 0) or previous entry in pack order, wrapping around and
    // skipping entries that fail; the recent list is left alone.
    bool stepLibrary(int slot, int direction);
    // Loads the library entry and records it as recently loaded.
    bool loadFromLibrary(int slot, const std::string& fileName);
    // After a batch import, loads its first new capture and then its first new cabinet into the
    // rig of the slot (the second rig's cabinet only with a second amp); the last failed load's
    // notice, or empty.
    juce::String loadFirstImported(int slot, const ImportReport& report);

    // The monotonic clock of the gap rule, in nanoseconds; tests drive their own.
    using Clock = std::int64_t (*)();
    void setClockForTesting(Clock testClock) { clock = testClock; }

    // Test seam: stands in for a loaded amp capture with the given latency and dry-path
    // delay (in samples), which override the plan's, then recomputes the latency. While it
    // stands in without a real capture, blocks pass through untouched.
    void setTestCapture(bool loaded, int latency, int dryPathDelay);

    juce::AudioProcessorValueTreeState parameters;

    GaldrisEngine engine;

    // The dry-path delay in samples; the board reads it for its own delay lines.
    std::atomic<int> dryDelaySamples { 0 };
    // Set by the owner: 1 reports latency, 0 does not, -1 decides from the wrapper type.
    std::atomic<int> hostLatency { -1 };
    // The chain or its switches changed and a new measurement is due.
    std::atomic<std::uint8_t> chainChanged { 0 };

    // slotNames, slotPaths, slotStates and currentPreset are written on the message thread
    // under stateMutex only (the store* helpers), so a state saved on another thread reads
    // them whole; the message thread itself reads them without it.
    std::array<juce::String, 4> slotNames;  // library file name loaded in each slot
    std::array<juce::String, 4> slotPaths;  // full path loaded in each slot
    juce::String notice;                    // the pending user message for the face
    int noticeSlot = 0;                     // the slot it concerns

    Library library;
    UserPresetStore presets;
    juce::String currentPreset;
    std::array<SlotState, 4> slotStates;
    PreviewStore previews;

    // Incremented on every change the face must show; the face polls it.
    std::atomic<int> changeCounter { 0 };
    // Output peak with a 50 ms decay, for the face's animation.
    std::atomic<float> outputPeak { 0.0f };

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void parameterChanged(const juce::String& parameterID, float newValue) override;

    float raw(const std::atomic<float>* value) const
    {
        return value != nullptr ? value->load(std::memory_order_relaxed) : 0.0f;
    }
    void dumpParameters(const juce::String& target) const;
    // The guarded writers of the slot records and the preset name (message thread).
    void storeSlot(int slot, juce::String path, juce::String name);
    void storeSlotName(int slot, juce::String name);
    void storeSlotState(int slot, SlotState state);
    void storePreset(juce::String name);
    // Sets chainChanged and triggers the asynchronous update (measurement and latency).
    void flagChainChanged();
    // After a pause or a full bypass: the engine adopts models and alignments at once.
    void clearEngineRunning() noexcept;

    // Raw values of the twenty parameters, in layout order (null when missing).
    struct RawParams
    {
        std::atomic<float>* input = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* engaged = nullptr;
        std::atomic<float>* gate = nullptr;
        std::atomic<float>* normalise = nullptr;
        std::atomic<float>* cabon = nullptr;
        std::atomic<float>* ampon = nullptr;
        std::atomic<float>* second = nullptr;
        std::atomic<float>* spread = nullptr;
        std::atomic<float>* time = nullptr;
        std::atomic<float>* feel = nullptr;
        std::atomic<float>* tune = nullptr;
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* hand = nullptr;
        std::atomic<float>* pickup = nullptr;
        std::atomic<float>* levelb = nullptr;
        std::atomic<float>* autoAmount = nullptr;
        std::atomic<float>* amponb = nullptr;
        std::atomic<float>* cabonb = nullptr;
    };
    RawParams rawParams;

    std::atomic<bool> ready { false };
    juce::AudioBuffer<float> dryCopy;
    DryDelay dryDelay;
    std::atomic<bool> inBypassCall { false };
    std::atomic<bool> hostBypassed { false };
    std::atomic<std::int64_t> lastBlockEnd { 0 };
    Clock clock = platform::highResolutionNanos;
    float engageMix = 1.0f;
    float engageStep = 0.01f;
    double sampleRate = 48000.0;
    // Aligner thread: one measurement pass; stops early once its generation is superseded.
    static ChainMeasurement measureJob(const MeasureRequest& request, const std::vector<float>& signal, int maxAlign,
                                       int generation, const std::atomic<int>& newest,
                                       const std::atomic<bool>& stopRequested);
    // Message thread: the captured playing, or empty when there is too little. The vector is
    // sized before the callback lock, so the audio thread waits only for the copy.
    std::vector<float> takeCapturedAudio();

    bool measured = false;
    int measureGeneration = 0;
    // measureGeneration as the aligner's jobs see it.
    std::shared_ptr<std::atomic<int>> newestMeasure = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // Guards every write of the slot records and the preset name, and buildState's copy of
    // them; never taken on the audio thread.
    std::mutex stateMutex;
    std::atomic<bool> testCaptureLoaded { false };
    int testLatency = 0;
    int testDryDelay = 0;

    // Last member, so it is the first to go: no job outlives what it may touch.
    MeasurementWorker aligner { MeasurementWorker::kThreadName };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GaldrisProcessor)
};
} // namespace galdris
