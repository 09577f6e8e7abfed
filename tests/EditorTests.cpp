#include "TestProcessor.h"

namespace
{
void collectLabels (juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());

    for (auto* child : component.getChildren())
        collectLabels (*child, texts);
}
} // namespace

TEST (Editor, IsTheGenericEditorListingTheSixParameters)
{
    TovrinAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

    juce::StringArray texts;
    collectLabels (*editor, texts);
    for (auto* name : { "Input", "Carrier", "Binaural Difference", "Tone Level", "Wet Mix", "Output" })
        EXPECT_TRUE (texts.contains (name)) << name << " in " << texts.joinIntoString ("|");

    EXPECT_TRUE (texts.contains (" Hz"));
    EXPECT_TRUE (texts.contains (" %"));

    // The host may resize it; it draws off-screen at any size.
    EXPECT_TRUE (editor->isResizable());
    EXPECT_GT (editor->getWidth(), 100);
    EXPECT_GT (editor->getHeight(), 100);
    editor->setSize (520, 360);
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 520);
    EXPECT_EQ (snapshot.getHeight(), 360);

    processor.editorBeingDeleted (editor.get());
}
