/*
 * Connects the processor to the audio and MIDI devices and keeps its settings. The processor is
 * built first, because its main bus channel counts decide how many device channels are asked for;
 * then the guard and callbacks go in, the device opens, the saved state is loaded and the player
 * gets the processor. On the device thread a block passes the guard, is muted if wanted, and goes
 * in pieces through the player to the processor. The mute choice crosses from the message thread
 * as an atomic.
 */
#include "standalone/StandalonePluginHolder.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
namespace
{
// Keys of the program's settings file, as earlier versions wrote them.
const char* const audioSetupKey = "audioSetup";
const char* const muteInputKey = "shouldMuteInput";
const char* const pluginStateKey = "filterState";
const char* const lastStateFileKey = "lastStateFile";

// The audio settings dialog: JUCE's device selector with the input-mute switch above it.
class AudioSettingsContent : public Component
{
public:
    // The selector works on the holder's own device manager, so a change in the dialog acts on the
    // running device at once. It offers MIDI inputs but no MIDI output, and lists channels as
    // stereo pairs.
    AudioSettingsContent(StandalonePluginHolder& holder, int maxInputs, int maxOutputs)
        : selector(holder.deviceManager, 0, maxInputs, 0, maxOutputs, true, false, true, false),
          showMuteSwitch(holder.getProcessorHasPotentialFeedbackLoop())
    {
        setOpaque(true);
        muteSwitch.setClickingTogglesState(true);
        // Both ends now share one value: a click here reaches
        // StandalonePluginHolder::valueChanged(), and a change made elsewhere moves the switch.
        muteSwitch.getToggleStateValue().referTo(holder.getMuteInputValue());
        muteLabel.attachToComponent(&muteSwitch, true);
        addAndMakeVisible(selector);
        if (showMuteSwitch)
        {
            addAndMakeVisible(muteSwitch);
            addAndMakeVisible(muteLabel);
        }
        // Comes last because setSize() calls resized(), which lays out the children added above.
        setSize(500, 550);
    }

    void paint(Graphics& g) override { g.fillAll(getLookAndFeel().findColour(ResizableWindow::backgroundColourId)); }

    void resized() override
    {
        auto area = getLocalBounds();
        if (showMuteSwitch)
        {
            // With items 24 high and a width of 500, the row is 36 high and the switch sits at x
            // 175, y 12, 300 wide. The attached label uses the 175 to its left.
            const auto row = area.removeFromTop(selector.getItemHeight() * 3 / 2);
            muteSwitch.setBounds(row.getWidth() * 35 / 100, selector.getItemHeight() / 2, row.getWidth() * 60 / 100,
                                 selector.getItemHeight());
        }
        selector.setBounds(area);
    }

    void childBoundsChanged(Component* child) override
    {
        // The selector grows and shrinks with the device's channel lists; the dialog follows.
        if (child == &selector && ! resizing)
        {
            // setSize() leads to resized(), which sets the selector's bounds and would call back
            // here; the flag stops that loop. The height added is the row that resized() takes off
            // again, so a selector of 400 with items of 24 gives 436 and keeps its 400.
            const ScopedValueSetter<bool> guard(resizing, true);
            setSize(getWidth(), selector.getHeight() + (showMuteSwitch ? selector.getItemHeight() * 3 / 2 : 0));
        }
    }

private:
    AudioDeviceSelectorComponent selector;
    ToggleButton muteSwitch { "Mute audio input" };
    Label muteLabel { {}, "Feedback Loop:" };
    const bool showMuteSwitch;
    bool resizing = false;
};
} // namespace

StandalonePluginHolder* StandalonePluginHolder::activeInstance = nullptr;

StandalonePluginHolder::StandalonePluginHolder(PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                               const String& preferredDefaultDeviceName,
                                               const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                               DeviceManagerHook beforeDeviceSetup)
    : settings(settingsToUse, takeOwnershipOfSettings), deviceManagerHook(std::move(beforeDeviceSetup))
{
    // Set before createPlugin(), so code that runs while the processor is being built already
    // finds a holder.
    activeInstance = this;

    // Value tells its listeners asynchronously. Since muteInput starts as true, the input stays
    // muted until the first message arrives, even if the saved setting says otherwise.
    shouldMuteInput.addListener(this);
    shouldMuteInput = true;

    createPlugin();

    // Copied, so the caller's setup need not outlive this call.
    if (preferredSetupOptions != nullptr)
        preferredSetup = std::make_unique<AudioDeviceManager::AudioDeviceSetup>(*preferredSetupOptions);

    init(getNumInputChannels() > 0, preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // The processor goes first, while the player and device manager still exist. savePluginState()
    // does nothing once it is gone, so whoever wants the state kept must call that before
    // destroying the holder.
    deletePlugin();
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback({}, &player);
    deviceManager.removeAudioCallback(this);

    // Only now: no device callback can reach the guard any more.
    audioGuard.reset();
    activeInstance = nullptr;
}

void StandalonePluginHolder::init(bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    if (deviceManagerHook)
        deviceManagerHook(deviceManager);

    // The order matters: the guard must exist before the callback that feeds it is added and
    // before a device opens. The state is loaded before the player gets the processor, so the
    // first block it renders already uses the saved state.
    startAudioGuard();
    deviceManager.addAudioCallback(this);
    deviceManager.addMidiInputDeviceCallback({}, &player);
    reloadAudioDeviceState(enableAudioInput, preferredDefaultDeviceName);
    reloadPluginState();
    startPlaying();
}

void StandalonePluginHolder::startAudioGuard()
{
    TovrelStandaloneAudioGuard::Options options;
    if (auto* app = JUCEApplicationBase::getInstance())
    {
        options.appName = app->getApplicationName();
        options.appVersion = app->getApplicationVersion();
    }
    // Without a running JUCE application the processor's name stands in, as the name also picks
    // the log folder.
    if (options.appName.isEmpty() && processor != nullptr)
        options.appName = processor->getName();
    options.logFile = TovrelStandaloneAudioGuard::logFileFor(options.appName);

    // Built before the lock is taken, because the constructor writes to the log and would hold up
    // the device thread.
    auto fresh = std::make_unique<TovrelStandaloneAudioGuard>(deviceManager, std::move(options));
    {
        // The device thread reads the pointer under this lock, so the old guard is never used
        // after it is swapped out.
        const ScopedLock lock(deviceManager.getAudioCallbackLock());
        std::swap(audioGuard, fresh);
    }
    // Destroys the old guard, if there was one, outside the lock, since it writes its final
    // summary then. On a restart the log therefore shows the new guard starting before the old one
    // stops.
    fresh.reset();
}

void StandalonePluginHolder::createPlugin()
{
    // The wrapper type has to be set before the processor is constructed, because AudioProcessor
    // picks it up in its constructor. It is put back afterwards so that it doesn't leak into a
    // later instance.
    PluginHostType::jucePlugInClientCurrentWrapperType = AudioProcessor::wrapperType_Standalone;
    AudioProcessor::setTypeOfNextNewPlugin(AudioProcessor::wrapperType_Standalone);
    processor.reset(::createPluginFilter());
    AudioProcessor::setTypeOfNextNewPlugin(AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    // Provisional values until a device starts and the player prepares the processor with the real
    // ones.
    processor->setRateAndBufferSizeDetails(44100, 512);
    // Sound can only loop from speakers to microphone with both directions present: 2 in and 2 out
    // gives true, 0 in and 2 out gives false and hides the mute switch.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    // The player keeps a plain pointer to the processor, so it must let go before the processor is
    // destroyed.
    stopPlaying();
    processor = nullptr;
}

void StandalonePluginHolder::startPlaying() { player.setProcessor(processor.get()); }

void StandalonePluginHolder::stopPlaying() { player.setProcessor(nullptr); }

int StandalonePluginHolder::getNumInputChannels() const
{
    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

// Runs on the message thread; the device thread reads the atomic instead of touching the Value.
void StandalonePluginHolder::valueChanged(Value& value) { muteInput = static_cast<bool>(value.getValue()); }

void StandalonePluginHolder::showAudioSettingsDialog()
{
    // Limits come from the main buses' default layouts, not the current ones, so a bus that is
    // narrowed now can still be given its full width. A missing bus leaves the limit at 0.
    int maxInputs = 0, maxOutputs = 0;
    if (auto* bus = processor->getBus(true, 0))
        maxInputs = jmax(0, bus->getDefaultLayout().size());
    if (auto* bus = processor->getBus(false, 0))
        maxOutputs = jmax(0, bus->getDefaultLayout().size());

    DialogWindow::LaunchOptions dialog;
    dialog.content.setOwned(new AudioSettingsContent(*this, maxInputs, maxOutputs));
    dialog.dialogTitle = TRANS("Audio/MIDI Settings");
    dialog.dialogBackgroundColour = dialog.content->getLookAndFeel().findColour(ResizableWindow::backgroundColourId);
    dialog.escapeKeyTriggersCloseButton = true;
    dialog.useNativeTitleBar = true;
    dialog.resizable = false;
    dialog.launchAsync();
}

File StandalonePluginHolder::lastStateFolder() const
{
    // Gives back the file last chosen, not its folder, so the chooser opens where that file is.
    // The documents folder serves when none is stored.
    File last;
    if (settings != nullptr)
        last = File(settings->getValue(lastStateFileKey));
    return last == File() ? File::getSpecialLocation(File::userDocumentsDirectory) : last;
}

void StandalonePluginHolder::askUserToSaveState()
{
    // Held in a member because the chooser must outlive this call while its dialog is open. Asking
    // again replaces it.
    stateFileChooser = std::make_unique<FileChooser>(TRANS("Save current state"), lastStateFolder());
    const auto flags = FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                     | FileBrowserComponent::warnAboutOverwriting;
    stateFileChooser->launchAsync(flags, [this](const FileChooser& chooser) {
        const auto file = chooser.getResult();
        // An empty File means the user cancelled. The processor is tested here and not at launch,
        // as it may have been deleted while the dialog was open.
        if (file == File() || processor == nullptr)
            return;
        if (settings != nullptr)
            settings->setValue(lastStateFileKey, file.getFullPathName());
        MemoryBlock state;
        processor->getStateInformation(state);
        // Writes to a temporary file and then swaps it in, so a failed write doesn't leave a
        // half-written state over the old one.
        if (! file.replaceWithData(state.getData(), state.getSize()))
            AlertWindow::showMessageBoxAsync(MessageBoxIconType::WarningIcon, TRANS("Error whilst saving"),
                                             TRANS("Couldn't write to the specified file!"));
    });
}

void StandalonePluginHolder::askUserToLoadState()
{
    stateFileChooser = std::make_unique<FileChooser>(TRANS("Load a saved state"), lastStateFolder());
    const auto flags = FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles;
    stateFileChooser->launchAsync(flags, [this](const FileChooser& chooser) {
        const auto file = chooser.getResult();
        if (file == File() || processor == nullptr)
            return;
        if (settings != nullptr)
            settings->setValue(lastStateFileKey, file.getFullPathName());
        MemoryBlock state;
        if (file.loadFileAsData(state))
            processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        else
            AlertWindow::showMessageBoxAsync(MessageBoxIconType::WarningIcon, TRANS("Error whilst loading"),
                                             TRANS("Couldn't read from the specified file!"));
    });
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    MemoryBlock state;
    processor->getStateInformation(state);
    settings->setValue(pluginStateKey, state.toBase64Encoding());
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    MemoryBlock state;
    // A missing or undecodable value leaves the processor with its defaults instead of handing it
    // an empty state.
    if (state.fromBase64Encoding(settings->getValue(pluginStateKey)) && state.getSize() > 0)
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    // Holds the setup that was explicitly chosen, and is null if there was none. The guard reopens
    // devices without marking them as chosen, so its attempts don't end up here.
    auto xml = deviceManager.createStateXml();
    settings->setValue(audioSetupKey, xml.get());
    settings->setValue(muteInputKey, static_cast<bool>(shouldMuteInput.getValue()));
}

void StandalonePluginHolder::reloadAudioDeviceState(bool enableAudioInput, const String& preferredDefaultDeviceName)
{
    std::unique_ptr<XmlElement> saved;
    if (settings != nullptr)
    {
        saved = settings->getXmlValue(audioSetupKey);
        // Muted unless the settings say otherwise, so a first start with speakers and microphone
        // doesn't howl.
        shouldMuteInput.setValue(settings->getBoolValue(muteInputKey, true));
    }
    // The true lets the manager fall back to a default device when the saved one can't be opened,
    // for example because it is unplugged.
    deviceManager.initialise(enableAudioInput ? getNumInputChannels() : 0, getNumOutputChannels(), saved.get(), true,
                             preferredDefaultDeviceName, preferredSetup.get());
}

void StandalonePluginHolder::audioDeviceAboutToStart(AudioIODevice* device)
{
    // At least 1, so that each pass of the callback's loop moves forward. All buffers are sized
    // here, which spares the device thread any allocation.
    largestPiece = jmax(1, device->getCurrentBufferSizeSamples());
    const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
    const auto outputs = device->getActiveOutputChannels().countNumberOfSetBits();
    silentInput.setSize(inputs, largestPiece);
    silentInput.clear();
    pieceInputs.assign(static_cast<size_t>(inputs), nullptr);
    pieceOutputs.assign(static_cast<size_t>(outputs), nullptr);

    player.audioDeviceAboutToStart(device);
    player.setMidiOutput(deviceManager.getDefaultMidiOutput());
}

void StandalonePluginHolder::audioDeviceStopped()
{
    // Taken away before the stop, so the player doesn't hold on to an output that may be closed
    // next.
    player.setMidiOutput(nullptr);
    player.audioDeviceStopped();
    silentInput.setSize(0, 0);
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                              int numInputChannels, float* const* outputChannelData,
                                                              int numOutputChannels, int numSamples,
                                                              const AudioIODeviceCallbackContext& context)
{
    // The guard sees the whole block as delivered, before the mute and before it is cut up.
    if (auto* guard = audioGuard.get())
        guard->noteAudioBlock(inputChannelData, numInputChannels, numSamples);

    // Clamped to the tables sized at device start, in case the driver delivers more channels than
    // it reported active.
    const auto inputs = jmin(numInputChannels, static_cast<int>(pieceInputs.size()));
    const auto outputs = jmin(numOutputChannels, static_cast<int>(pieceOutputs.size()));
    // Read once, so a switch thrown during the block takes effect at the next one and not between
    // two pieces.
    const auto mute = muteInput.load();

    // A device that reported 480 samples but delivers 1056 is played as pieces of 480, 480 and 96.
    const auto piece = largestPiece > 0 ? largestPiece : numSamples;
    for (int position = 0; position < numSamples;)
    {
        const auto length = jmin(piece, numSamples - position);
        // Muted channels read the silent buffer from its start for each piece, as it is just one
        // piece long; live channels move on by position.
        for (int c = 0; c < inputs; ++c)
            pieceInputs[static_cast<size_t>(c)] = mute && c < silentInput.getNumChannels()
                                                      ? silentInput.getReadPointer(c)
                                                      : inputChannelData[c] + position;
        for (int c = 0; c < outputs; ++c)
            pieceOutputs[static_cast<size_t>(c)] = outputChannelData[c] + position;

        player.audioDeviceIOCallbackWithContext(pieceInputs.data(), inputs, pieceOutputs.data(), outputs, length,
                                                context);
        position += length;
    }

    // Output channels the player was not given still must not play stale memory.
    for (int c = outputs; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            FloatVectorOperations::clear(outputChannelData[c], numSamples);
}
} // namespace juce
