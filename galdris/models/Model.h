#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace galdris
{
class ModelSource;

// What the loaders learned about a model's file. Text is UTF-8.
struct ModelInfo
{
    juce::String name;                // file name of the source, extension included
    juce::String format;              // "NAM", "IR" (a cabinet) or "AIDA-X"
    juce::String embeddedName;        // the file's own metadata "name"; empty when none
    double trainedSampleRate = -1.0;  // Hz; <= 0: the file gives none
    double hostSampleRate = -1.0;     // rate of the last prepare; -1 until then
    bool resampling = false;          // set by prepare: runs behind a rate converter
    bool hasLoudness = false;         // loudnessDb holds a value
    double loudnessDb = 0.0;          // from the file's metadata or measured
    bool loudnessMeasured = false;    // measured here rather than read from the file
    std::int32_t channels = 1;        // network output channels; only the first is played
    juce::String gearMake;
    juce::String gearModel;
    juce::String gearType;
    juce::String toneType;

    // Format "IR" is a cabinet; every other format is an amp capture.
    bool isCabinet() const { return format == "IR"; }
};

// Anything an amp-capture slot can play: one mono signal in, one out, at the host rate.
class Model
{
public:
    virtual ~Model() = default;

    // Outside process only: sizes every buffer for the host rate and the largest block.
    virtual void prepare(double sampleRate, int maxBlock) = 0;
    // Audio thread: renders n samples; allocates nothing.
    virtual void process(const float* in, float* out, int n) = 0;
    // Host-rate samples of delay the model adds (its rate conversion); 0 when direct.
    virtual std::int32_t latencySamples() const = 0;
    virtual const ModelInfo& info() const = 0;
    // Runs the bare network over a whole signal at its own rate, for measurement; false when
    // this kind cannot render. The model must be prepared again afterwards.
    virtual bool renderOffline(const float* in, float* out, int n) = 0;
    // Records a loudness measured for this model.
    virtual void setLoudness(double loudnessDb) = 0;

    // Not on the audio thread: a new, unprepared model of the same file with this one's
    // loudness, built from the file as it was parsed for this one, so a copy for another chain
    // reads nothing. Null when this model keeps no parsed file or the build fails.
    std::unique_ptr<Model> copy() const;
    // The loader's, before the model is shared: the parsed file the model was built from.
    void keepSource(std::shared_ptr<const ModelSource> parsed) { source = std::move(parsed); }

private:
    std::shared_ptr<const ModelSource> source;
};
} // namespace galdris
