/*
 * Builds the editor from a processor without opening a window, gathers the text of every label
 * nested in it to look up each parameter's name and unit, then resizes it and renders it to an
 * image.
 */
#include "TestProcessor.h"

namespace
{
void collectLabels (juce::Component& component, juce::StringArray& texts)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());

    // Labels may sit at any depth, so the search goes down through every child.
    for (auto* child : component.getChildren())
        collectLabels (*child, texts);
}
} // namespace

TEST (Editor, IsTheGenericEditorListingEveryParameter)
{
    TovrinAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);

    juce::StringArray texts;
    collectLabels (*editor, texts);
    // Each parameter's name, and its label: the unit after a space.
    for (const auto& info : parameterTable)
    {
        const juce::String name (std::string (info.name)), label (" " + std::string (info.unit));
        EXPECT_TRUE (texts.contains (name)) << name << " in " << texts.joinIntoString ("|");
        EXPECT_TRUE (texts.contains (label)) << "\"" << label << "\" in " << texts.joinIntoString ("|");
    }

    // The host may resize it; it draws off-screen at any size.
    EXPECT_TRUE (editor->isResizable());
    EXPECT_GT (editor->getWidth(), 100);
    EXPECT_GT (editor->getHeight(), 100);
    editor->setSize (520, 360);
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 520);
    EXPECT_EQ (snapshot.getHeight(), 360);

    // The processor is told while the editor still exists; the editor, declared after the
    // processor, is then destroyed first.
    processor.editorBeingDeleted (editor.get());
}
