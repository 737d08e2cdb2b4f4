/*
 * Shows one processor's face in a desktop window until the application is asked to quit.
 * runFaceHost stores the options and enters JUCE's main, which builds the application through a
 * plain function. Start-up then makes library, processor and window in that order, and shutdown
 * releases them in reverse. Problems met while preparing go to the error stream, and the window
 * opens all the same.
 */
#include "tools/faceshot/FaceHost.h"

#include "tools/faceshot/DemoLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>

namespace faceshot
{
namespace
{
// JUCE makes the application through a plain function, so the options wait here for it.
std::optional<FaceOptions> hostOptions;

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow(galdris::GaldrisProcessor& processor, int width, int height)
        : juce::DocumentWindow("Galdris", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        auto face = std::make_unique<galdris_ui::Face>(processor, galdris_ui::Skin {});
        face->setSize(width, height);
        // The window takes ownership of the face, hence the release. With true it fits itself to
        // the content, so the options' size is that of the face without the title bar.
        setContentOwned(face.release(), true);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
    }

    void closeButtonPressed() override
    {
        if (auto* application = juce::JUCEApplicationBase::getInstance())
            application->systemRequestedQuit();
    }
};

class FaceHostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "quorvane-faceshot"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        const auto& options = *hostOptions;
        // The demo library first: the processor chooses its folders when it is made.
        if (options.demoLibrary)
            demo = std::make_unique<DemoLibrary>();
        processor = std::make_unique<galdris::GaldrisProcessor>();
        auto problems = prepareProcessor(*processor, options);
        // Filling comes after the options are applied, so the demo's capture and cabinet replace
        // files given for slots 0 and 1.
        if (demo != nullptr)
            problems.addArray(demo->fill(*processor));
        for (const auto& problem : problems)
            std::cerr << "quorvane-faceshot: " << problem.toStdString() << "\n";
        window = std::make_unique<HostWindow>(*processor, options.width, options.height);
    }

    void shutdown() override
    {
        // The face goes before its processor, the processor before the library it reads.
        window.reset();
        processor.reset();
        demo.reset();
    }

    void anotherInstanceStarted(const juce::String&) override {}

private:
    std::unique_ptr<DemoLibrary> demo;
    std::unique_ptr<galdris::GaldrisProcessor> processor;
    std::unique_ptr<HostWindow> window;
};

juce::JUCEApplicationBase* createHostApplication() { return new FaceHostApplication(); }
} // namespace

int runFaceHost(int argc, char** argv, const FaceOptions& options)
{
    // Both assignments must come before main: it calls createInstance, and initialise dereferences
    // the options without a check.
    hostOptions = options;
    juce::JUCEApplicationBase::createInstance = &createHostApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
} // namespace faceshot
