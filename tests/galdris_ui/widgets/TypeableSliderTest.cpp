/*
 * Checks a slider that opens a text field on double-click, and what the typed text does to the
 * slider and to a processor parameter attached to it. The tests open the field with a synthetic
 * double-click, edit it through valueEditor(), then send Return, Escape or a focus loss. The field
 * closes by a later message, not inside the key call, so settle() pumps messages until
 * valueEditor() is null before a result is read.
 */
#include "galdris/GaldrisProcessor.h"
#include "galdris_ui/widgets/TypeableSlider.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using galdris_ui::TypeableSlider;

// A knob bound to one of the pedal's parameters as the face binds it.
struct BoundKnob
{
    // The id must name an existing parameter, since the looked-up pointer is dereferenced
    // unchecked. Attaching also gives the knob the parameter's range and text conversion.
    explicit BoundKnob(const char* id, galdris::GaldrisProcessor& processor)
        : attachment(*processor.parameters.getParameter(id), knob)
    {
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setBounds(0, 0, 64, 64);
    }

    // Declared before the attachment, which refers to it: the knob is built first and destroyed
    // last.
    TypeableSlider knob;
    juce::SliderParameterAttachment attachment;
};

// The field answers its keys and focus loss by messages of its own: run them.
void settle(TypeableSlider& knob) { quorvane_test::pumpUntil([&] { return knob.valueEditor() == nullptr; }, 2000); }

void doubleClick(TypeableSlider& knob) { knob.mouseDoubleClick(galdris_ui_test::mouseAt(knob, { 32.0f, 32.0f }, 2)); }

// ASSERT_NE returns from this helper only, so a caller goes on after a failed opening and has to
// check the outcome itself.
void typeAndReturn(TypeableSlider& knob, const juce::String& text)
{
    doubleClick(knob);
    auto* editor = knob.valueEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    settle(knob);
}

TEST(TypeableSlider, TypedTextsSetTheBoundParameter)
{
    // Shared by all cases; each one writes its own start value first, so nothing carries over from
    // the case before.
    galdris::GaldrisProcessor processor;
    struct Case
    {
        const char* id;
        double start;
        const char* shown;
        const char* typed;
        float expected; // the parameter's plain value
    };
    // "150" on a 0..1 knob means 1.5 and is clamped to 1.0, and "-3" ends at 0.0. For "time", "2"
    // lies under the range and ends at its lower limit, 4.0, and the unit after "12.5" is ignored.
    const Case cases[] = {
        { "input", 0.5, "50", "75", 0.75f },   // 0..1 reads as a percentage
        { "input", 0.5, "50", "150", 1.0f },
        { "input", 0.5, "50", "inf", 1.0f },
        { "input", 0.5, "50", "-3", 0.0f },
        { "input", 0.5, "50", "abc", 0.0f },
        { "input", 0.5, "50", "nan", 0.0f },   // no number, never NaN into the audio thread
        { "time", 8.0, "8.0", "2", 4.0f },     // other ranges clamp the raw number
        { "time", 8.0, "8.0", "12.5 ms", 12.5f },
        { "time", 8.0, "8.0", "nan", 4.0f },
        { "pickup", 0.0, "0.0", "0.3", 0.3f }, // raw, though its readout is in percent
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " <- " << c.typed);
        BoundKnob bound(c.id, processor);
        // Synchronous, so the attachment has passed the start value to the parameter before the
        // field opens.
        bound.knob.setValue(c.start, juce::sendNotificationSync);
        doubleClick(bound.knob);
        ASSERT_NE(bound.knob.valueEditor(), nullptr);
        EXPECT_EQ(bound.knob.valueEditor()->getText(), c.shown);
        // Double-clicks once more, so the text goes into a fresh field that replaces the one just
        // inspected.
        typeAndReturn(bound.knob, c.typed);
        EXPECT_EQ(bound.knob.valueEditor(), nullptr);
        auto* parameter = processor.parameters.getParameter(c.id);
        // getValue() is normalised to 0..1; it is converted back to compare with the plain value
        // in the table.
        EXPECT_NEAR(parameter->convertFrom0to1(parameter->getValue()), c.expected, 1e-3f);
        EXPECT_FALSE(std::isnan(bound.knob.getValue()));
        quorvane_test::pumpUntil([] { return false; }, 5); // the closed field is deleted here
    }
}

TEST(TypeableSlider, FieldSitsCentredOverTheKnob)
{
    TypeableSlider knob;
    knob.setBounds(0, 0, 64, 64);
    doubleClick(knob);
    ASSERT_NE(knob.valueEditor(), nullptr);
    // Centred in 64 by 64: (64 - 44) / 2 = 10 and (64 - 18) / 2 = 23.
    EXPECT_EQ(knob.valueEditor()->getBounds(), juce::Rectangle<int>(10, 23, 44, 18));
    EXPECT_EQ(knob.valueEditor()->getParentComponent(), &knob);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST(TypeableSlider, DisabledKnobOrParentOpensNothing)
{
    TypeableSlider knob;
    knob.setBounds(0, 0, 64, 64);
    knob.setEnabled(false);
    doubleClick(knob);
    EXPECT_EQ(knob.valueEditor(), nullptr);

    juce::Component parent;
    TypeableSlider child;
    child.setBounds(0, 0, 64, 64);
    parent.addAndMakeVisible(child);
    // The child's own flag stays on: a component counts as enabled only if its parents are too.
    parent.setEnabled(false);
    doubleClick(child);
    EXPECT_EQ(child.valueEditor(), nullptr);
}

TEST(TypeableSlider, EscapeCancelsAndFocusLossCommits)
{
    TypeableSlider knob;
    // No attachment here, so the percentage reading of "20" as 0.2 comes from the 0..1 range
    // alone.
    knob.setRange(0.0, 1.0);
    knob.setBounds(0, 0, 64, 64);
    knob.setValue(0.5);

    doubleClick(knob);
    knob.valueEditor()->setText("90");
    knob.valueEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    settle(knob);
    EXPECT_EQ(knob.valueEditor(), nullptr);
    // The field must also have left the knob's children, not merely be forgotten by valueEditor().
    EXPECT_EQ(knob.getNumChildComponents(), 0);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5);

    doubleClick(knob);
    knob.valueEditor()->setText("20");
    // Called directly, as the test opens no window that could take the focus away.
    knob.valueEditor()->focusLost(juce::Component::focusChangedByMouseClick);
    settle(knob);
    EXPECT_EQ(knob.valueEditor(), nullptr);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.2);

    // A second double-click replaces an open field; the knob's end deletes an open one.
    doubleClick(knob);
    doubleClick(knob);
    EXPECT_EQ(knob.getNumChildComponents(), 1);
    quorvane_test::pumpUntil([] { return false; }, 20);
}
} // namespace
