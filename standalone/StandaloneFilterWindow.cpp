/*
 * Builds the standalone window around the plug-in's editor and keeps their sizes in step. An inner
 * content component holds the editor and, when input is muted, a strip above it; editor resizes
 * flow outward to the content and window, and window resizes flow inward after the constrainer has
 * checked them. The plug-in holder owns the processor that the editor belongs to, so content is
 * built after the holder and destroyed before it or its plug-in. The window position is saved on
 * destruction and read back when the next window is placed.
 */
#include "standalone/StandaloneFilterWindow.h"

namespace juce
{
namespace
{
const char* const windowXKey = "windowX";
const char* const windowYKey = "windowY";
constexpr int mutedStripHeight = 30;
} // namespace

// The editor with the muted-input strip above it. It follows the editor's size, and the window
// follows it.
class StandaloneFilterWindow::MainContent : public Component, private Value::Listener, private ComponentListener
{
public:
    explicit MainContent(StandaloneFilterWindow& window) : owner(window)
    {
        auto& processor = *owner.getAudioProcessor();
        // createEditorIfNeeded can return null, which is why the editor is tested before use in
        // this class.
        editor.reset(processor.hasEditor() ? processor.createEditorIfNeeded()
                                           : new GenericAudioProcessorEditor(processor));

        strip.settingsButton.onClick = [this] { owner.pluginHolder->showAudioSettingsDialog(); };
        addChildComponent(strip);

        if (editor != nullptr)
        {
            editor->addComponentListener(this);
            addAndMakeVisible(*editor);
        }

        if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
        {
            // referTo makes this Value share the holder's, so a change made elsewhere arrives in
            // valueChanged. Listeners hear only of later changes, so the present state is read by
            // hand.
            inputMuted.referTo(owner.pluginHolder->getMuteInputValue());
            inputMuted.addListener(this);
            showStrip = static_cast<bool>(inputMuted.getValue());
        }
        strip.setVisible(showStrip);
        followEditor();
    }

    ~MainContent() override
    {
        if (editor != nullptr)
        {
            // The listener goes first so that nothing is reported to a half-destroyed object, and
            // the processor is told before deletion so it drops its pointer to the editor. This
            // needs the processor alive.
            editor->removeComponentListener(this);
            owner.getAudioProcessor()->editorBeingDeleted(editor.get());
            editor = nullptr;
        }
    }

    AudioProcessorEditor* getEditor() const { return editor.get(); }
    int stripHeight() const { return showStrip ? mutedStripHeight : 0; }

    void resized() override
    {
        auto area = getLocalBounds();
        // With no strip its height is 0 and the editor gets the whole area. While followEditor
        // runs the editor is left alone, as the size is then coming from it.
        strip.setBounds(area.removeFromTop(stripHeight()));
        if (editor != nullptr && ! followingEditor)
            editor->setBounds(area);
    }

private:
    struct MutedStrip : public Component
    {
        MutedStrip()
        {
            setOpaque(true);
            text.setColour(Label::textColourId, Colours::black);
            addAndMakeVisible(text);
            addAndMakeVisible(settingsButton);
        }

        void paint(Graphics& g) override
        {
            g.fillAll(Colours::lightgoldenrodyellow);
            g.setColour(Colours::darkgoldenrod);
            g.fillRect(getLocalBounds().removeFromBottom(1));
        }

        void resized() override
        {
            auto area = getLocalBounds().reduced(5);
            settingsButton.setBounds(area.removeFromRight(70));
            text.setBounds(area);
        }

        Label text { {}, "Audio input is muted to avoid feedback loop" };
        TextButton settingsButton { "Settings..." };
    };

    void valueChanged(Value& value) override
    {
        showStrip = static_cast<bool>(value.getValue());
        strip.setVisible(showStrip);
        followEditor();
    }

    void componentMovedOrResized(Component&, bool, bool wasResized) override
    {
        if (wasResized)
            followEditor();
    }

    // Sizes the content from the editor: an 800 by 600 editor under the strip gives 800 by 630.
    // setSize calls resized, which without the guard would set the editor's bounds again in the
    // middle of the change.
    void followEditor()
    {
        if (editor == nullptr)
            return;
        const ScopedValueSetter<bool> guard(followingEditor, true);
        editor->setTopLeftPosition(0, stripHeight());
        setSize(editor->getWidth(), editor->getHeight() + stripHeight());
    }

    StandaloneFilterWindow& owner;
    MutedStrip strip;
    std::unique_ptr<AudioProcessorEditor> editor;
    Value inputMuted;
    bool showStrip = false;
    bool followingEditor = false;
};

// Lets the user resize the window only to sizes the editor accepts: the window's title bar,
// borders and strip are taken off, the editor's own constrainer judges the rest.
struct StandaloneFilterWindow::EditorConstrainer : public ComponentBoundsConstrainer
{
    explicit EditorConstrainer(StandaloneFilterWindow& window) : owner(window) {}

    void checkBounds(Rectangle<int>& bounds, const Rectangle<int>& previous, const Rectangle<int>& limits,
                     bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override
    {
        auto* content = dynamic_cast<MainContent*>(owner.getContentComponent());
        auto* editor = content != nullptr ? content->getEditor() : nullptr;
        auto* inner = editor != nullptr ? editor->getConstrainer() : nullptr;
        // Before the content exists, or when the editor has no constrainer, the base class's own
        // limits apply.
        if (inner == nullptr)
        {
            ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, stretchingTop, stretchingLeft,
                                                    stretchingBottom, stretchingRight);
            return;
        }

        auto border = owner.getContentComponentBorder();
        // The strip counts as part of the top border, so the editor's constrainer sees editor
        // sizes only; a 26 pixel top border plus the strip's 30 takes off 56.
        border.setTop(border.getTop() + content->stripHeight());
        const auto requested = bounds;
        auto editorBounds = border.subtractedFrom(bounds);
        inner->checkBounds(editorBounds, border.subtractedFrom(previous), limits, stretchingTop, stretchingLeft,
                           stretchingBottom, stretchingRight);
        bounds = border.addedTo(editorBounds).withPosition(requested.getPosition());

        // Keep the edge the user is not dragging where it was.
        if (stretchingTop && ! stretchingBottom)
            bounds = bounds.withBottomY(previous.getBottom());
        // withRightX moves the rectangle and keeps its width: with the old right edge at 900 and a
        // width corrected to 500, the left edge lands at 400.
        if (stretchingLeft && ! stretchingRight)
            bounds = bounds.withRightX(previous.getRight());
    }

    StandaloneFilterWindow& owner;
};

StandaloneFilterWindow::StandaloneFilterWindow(const String& title, Colour backgroundColour,
                                               PropertySet* settingsToUse, bool takeOwnershipOfSettings)
    : DocumentWindow(title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      constrainer(std::make_unique<EditorConstrainer>(*this))
{
    setConstrainer(constrainer.get());
    // false puts the buttons on the right, leaving the left of the title bar to the options
    // button.
    setTitleBarButtonsRequired(DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);
    // The base-class call is explicit because ResizableWindow replaces this method with one that
    // warns against adding children directly.
    Component::addAndMakeVisible(optionsButton);
    optionsButton.addListener(this);
    optionsButton.setTriggeredOnMouseDown(true);

    pluginHolder = std::make_unique<StandalonePluginHolder>(settingsToUse, takeOwnershipOfSettings);

    updateContent();
    if (auto* editor = getAudioProcessor()->getActiveEditor())
        setResizable(editor->isResizable(), false);
    fitFirstWindowToScreen();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue(windowXKey, getX());
        props->setValue(windowYKey, getY());
    }
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

Rectangle<int> StandaloneFilterWindow::fittedEditorSize(Rectangle<int> userArea, int decorationHeight,
                                                         Rectangle<int> preferred, Rectangle<int> minimum)
{
    const auto aspect = static_cast<double>(preferred.getWidth()) / jmax(1, preferred.getHeight());
    // The smallest of three heights wins: for a 1024 by 600 area, 56 of decoration and a preferred
    // 1200 by 800 (aspect 1.5) they are 800, 544 and 682, giving 816 by 544 if the minimum is
    // lower.
    auto height = jmin(static_cast<double>(preferred.getHeight()),
                       static_cast<double>(userArea.getHeight() - decorationHeight),
                       std::floor(userArea.getWidth() / aspect));
    // Applied after the screen limits, so on a very small screen the minimum height wins.
    height = std::floor(jmax(height, static_cast<double>(minimum.getHeight())));
    // Width from height, rounded down, so the window never spills past the area it was fitted to.
    return { 0, 0, static_cast<int>(std::floor(height * aspect)), static_cast<int>(height) };
}

void StandaloneFilterWindow::fitFirstWindowToScreen()
{
    auto* content = dynamic_cast<MainContent*>(getContentComponent());
    auto* editor = content != nullptr ? content->getEditor() : nullptr;
    const auto* display = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    const auto border = getContentComponentBorder();
    const auto userArea = display->userArea;
    if (editor != nullptr && editor->isResizable())
    {
        Rectangle<int> minimum { 0, 0, editor->getWidth(), editor->getHeight() };
        if (auto* inner = editor->getConstrainer())
            minimum = { 0, 0, inner->getMinimumWidth(), inner->getMinimumHeight() };
        const auto fitted = fittedEditorSize(userArea.withTrimmedLeft(border.getLeftAndRight()),
                                             border.getTopAndBottom() + content->stripHeight(),
                                             editor->getLocalBounds(), minimum);
        // The resize travels through the content's listener to the window, so the getWidth and
        // getHeight calls below see the fitted size.
        editor->setSize(fitted.getWidth(), fitted.getHeight());
    }

    const auto width = getWidth();
    const auto height = getHeight();
    Rectangle<int> bounds { userArea.getCentreX() - width / 2, userArea.getCentreY() - height / 2, width, height };
    if (auto* props = pluginHolder->settings.get())
    {
        // Stands for a missing setting; unless both coordinates are present, the window stays
        // centred.
        constexpr int unset = -100;
        const auto x = props->getIntValue(windowXKey, unset);
        const auto y = props->getIntValue(windowYKey, unset);
        if (x != unset && y != unset)
        {
            const auto area = Desktop::getInstance().getDisplays().getDisplayForRect({ x, y, width, height })->userArea;
            // Keeps the saved position inside its display: for an area from 0 to 1920 and a width
            // of 800, an x of 1500 becomes 1120. The inner jmax keeps the upper limit from falling
            // below the lower one when the window is larger than the area.
            bounds.setPosition(jlimit(area.getX(), jmax(area.getX(), area.getRight() - width), x),
                               jlimit(area.getY(), jmax(area.getY(), area.getBottom() - height), y));
        }
    }
    // Never above or left of the user area, so the title bar and the options stay reachable.
    bounds.setPosition(jmax(bounds.getX(), userArea.getX()), jmax(bounds.getY(), userArea.getY()));
    setBounds(bounds);
}

void StandaloneFilterWindow::updateContent()
{
    // The true makes the window resize itself with its content; content set earlier is deleted.
    setContentOwned(new MainContent(*this), true);
}

void StandaloneFilterWindow::resetToDefaultState()
{
    // The old editor must be gone before its plug-in is deleted, and the new plug-in must exist
    // before updateContent builds an editor for it.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();
    if (auto* props = pluginHolder->settings.get())
        props->removeValue("filterState");
    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    JUCEApplicationBase::quit();
}

void StandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneFilterWindow::buttonClicked(Button*)
{
    PopupMenu menu;
    menu.addItem(1, TRANS("Audio/MIDI Settings..."));
    menu.addSeparator();
    menu.addItem(2, TRANS("Save current state..."));
    menu.addItem(3, TRANS("Load a saved state..."));
    menu.addSeparator();
    menu.addItem(4, TRANS("Reset to default state"));

    menu.showMenuAsync(PopupMenu::Options().withTargetComponent(optionsButton),
                       [safe = Component::SafePointer<StandaloneFilterWindow>(this)](int result) {
                           // showMenuAsync returns at once, so the window may be gone when a
                           // choice arrives; 0 means the menu was dismissed.
                           if (safe != nullptr && result != 0)
                               safe->handleMenuResult(result);
                       });
}

void StandaloneFilterWindow::handleMenuResult(int result)
{
    // The numbers are the item ids given in buttonClicked and have to change together with them.
    switch (result)
    {
        case 1: pluginHolder->showAudioSettingsDialog(); break;
        case 2: pluginHolder->askUserToSaveState(); break;
        case 3: pluginHolder->askUserToLoadState(); break;
        case 4: resetToDefaultState(); break;
        default: break;
    }
}
} // namespace juce
