// quorvane-faceshot --sheet looks|plates OUT.png: draws the amp-capture pedal face's parts (looks)
// or its slot plates in their states (plates) at scale 2 and writes them as one PNG.
// quorvane-faceshot --face OUT.png [--size W×H] [--mono] [--slot N=FILE] [--set ID=value]
// [--preset NAME] [--open tray=N|second|panel=save|rename|delete] [--demo-library] [--tray-chip KEY]
// [--tray-search TEXT] [--tray-import FILE...] [--t3k [VIEW|details:ID]] [--t3k-tap MODEL]
// [--t3k-chip KEY] [--t3k-search TEXT]: the whole face (404 x 800 by default) of a processor at
// 48 kHz, blocks of 256, after ten ticks of its timer, with the tray (or its TONE3000 side, a tone
// page with --t3k details:ID and one of its models previewed with --t3k-tap), the SECOND GUITARIST
// card or the preset card open. --preset saves the sound
// as that user preset first; --tray-import imports the files through the tray's IMPORT before the
// picture. The processor reads TOVREL_GALDRIS_LIBRARY and TOVREL_GALDRIS_PRESETS, as the pedal
// does; --demo-library puts a generated library in their place for the run and plays a pack's
// capture and a cabinet. A popup menu is a window of its own, so the preset menu is in no face
// picture.
// quorvane-faceshot --host [--size W×H] [--mono] [--slot N=FILE] [--set ID=value] [--preset NAME]
// [--demo-library]: a window (404 x 800 by default) showing the face of one such processor, with
// the face's own test variables acting: TOVREL_SNAPSHOT_DIR makes it write its picture and quit.
#include "board_ui/look/SnapshotPng.h"
#include "tools/faceshot/DemoLibrary.h"
#include "tools/faceshot/FaceHost.h"
#include "tools/faceshot/FaceOptions.h"
#include "tools/faceshot/LooksSheet.h"
#include "tools/faceshot/PlatesSheet.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr const char* kUsage = "usage: quorvane-faceshot --sheet looks|plates OUT.png\n"
                               "       quorvane-faceshot --face OUT.png [--size WxH] [--mono] [--slot N=FILE]...\n"
                               "                         [--set ID=value]... [--preset NAME]\n"
                               "                         [--open tray=N|second|panel=save|rename|delete]\n"
                               "                         [--demo-library] [--tray-chip KEY] [--tray-search TEXT] [--tray-import FILE...]\n"
                               "                         [--t3k [mine|browse|delete|splash|details:ID]] [--t3k-tap MODEL]\n"
                               "                         [--t3k-chip KEY] [--t3k-search TEXT]\n"
                               "       quorvane-faceshot --host [--size WxH] [--mono] [--slot N=FILE]... [--set ID=value]...\n"
                               "                         [--preset NAME] [--demo-library]\n";

// The views of a hosted face are opened by its own variables, not by options.
bool opensAView(const faceshot::FaceOptions& options)
{
    return options.openTray >= 0 || options.openSecond || options.openPanel || options.trayChip || options.traySearch
        || ! options.trayImport.isEmpty() || options.t3kView.has_value();
}

bool writePng(const juce::Image& image, const juce::File& out)
{
    // Whole file to a temporary name, then renamed into place.
    juce::TemporaryFile temporary(out);
    bool written = false;
    {
        juce::FileOutputStream stream(temporary.getFile());
        written = stream.openedOk() && board::writeSnapshotPng(image, stream);
    }
    return written && temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    const auto mode = arguments.isEmpty() ? juce::String() : arguments[0];
    if (mode == "--host")
    {
        faceshot::FaceOptions options;
        juce::StringArray rest(arguments);
        rest.remove(0);
        auto problem = faceshot::parseFaceOptions(rest, options);
        if (! problem && opensAView(options))
            problem = juce::String("--host opens its views through the face's variables");
        if (problem)
        {
            std::cerr << "quorvane-faceshot: " << problem->toStdString() << "\n" << kUsage;
            return 2;
        }
        return faceshot::runFaceHost(argc, argv, options);
    }
    const bool sheet = mode == "--sheet" && arguments.size() == 3 && (arguments[1] == "looks" || arguments[1] == "plates");
    const bool face = mode == "--face" && arguments.size() >= 2;
    if (! sheet && ! face)
    {
        std::cerr << kUsage;
        return 2;
    }
    faceshot::FaceOptions options;
    if (face)
    {
        juce::StringArray rest(arguments);
        rest.removeRange(0, 2);
        if (const auto problem = faceshot::parseFaceOptions(rest, options))
        {
            std::cerr << "quorvane-faceshot: " << problem->toStdString() << "\n" << kUsage;
            return 2;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(sheet ? arguments[2] : arguments[1]);

    juce::Image image;
    if (face)
    {
        // The demo library first: the processor chooses its folders when it is made.
        std::unique_ptr<faceshot::DemoLibrary> demo;
        if (options.demoLibrary)
            demo = std::make_unique<faceshot::DemoLibrary>();
        galdris::GaldrisProcessor processor;
        auto problems = faceshot::prepareProcessor(processor, options);
        if (demo != nullptr)
            problems.addArray(demo->fill(processor));
        for (const auto& problem : problems)
            std::cerr << "quorvane-faceshot: " << problem.toStdString() << "\n";
        auto editor = std::make_unique<galdris_ui::Face>(processor, galdris_ui::Skin {});
        image = faceshot::renderFace(*editor, options);
    }
    else if (arguments[1] == "plates")
    {
        faceshot::PlatesSheet plates;
        image = plates.createComponentSnapshot(plates.getLocalBounds(), true, 2.0f);
    }
    else
    {
        galdris::GaldrisProcessor processor;
        auto looks = std::make_unique<faceshot::LooksSheet>(processor);
        image = looks->createComponentSnapshot(looks->getLocalBounds(), true, 2.0f);
    }

    if (! writePng(image, out))
    {
        std::cerr << "quorvane-faceshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << out.getFullPathName() << "\n";
    return 0;
}
