// As in a host: the audio thread processes block after block while the message
// thread saves and restores state (valid and malformed) and the editor moves
// parameters. Run under ThreadSanitizer, this is where a data race in our code
// would show; in every build, the audio must stay sound throughout.
#include "StateBlobs.h"
#include "TestProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace stateblobs;

// Runs three threads against one processor for two seconds: one processes audio, one restores a
// blob and saves again, one edits parameters. Nothing but the processor's own synchronisation
// orders their calls; the threads share just a stop flag and atomic counters with the test body.
// Once all have joined, the counters are checked and a final save is restored into a second
// instance.
TEST (Concurrency, AudioKeepsRunningWhileOtherThreadsSaveRestoreAndEdit)
{
    TovrinAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Read by the message thread alone. The entries mix a valid state with non-finite values, a
    // stored length of 0, an unclosed root, nesting far past the limit, entity expansion and a
    // blob of just four bytes.
    const std::string blobs[] = {
        makeBlob (document (allParams())),
        makeBlob (document (param ("carrier", "inf") + param ("tone", "nan"))),
        makeBlob (document (allParams()), 0),
        makeBlob ("<PARAMETERS>" + allParams()),
        makeBlob (nested (1000)),
        makeBlob (billionLaughs()),
        "VC2!",
    };

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, unsoundSamples { 0 }, stateCalls { 0 }, edits { 0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               // Refilled every round because processBlock writes its output into
                               // the same buffer; otherwise each block would process the previous
                               // result.
                               for (int channel = 0; channel < 2; ++channel)
                                   for (int i = 0; i < 256; ++i)
                                       buffer.setSample (channel, i, (i % 2 == 0 ? 0.9f : -0.9f));
                               processor.processBlock (buffer, midi);
                               // The negated comparison also catches NaN: NaN <= 1.0f is false, so
                               // the sample is counted, whereas a test for > 1.0f would miss it.
                               for (int channel = 0; channel < 2; ++channel)
                                   for (int i = 0; i < 256; ++i)
                                       if (! (std::abs (buffer.getSample (channel, i)) <= 1.0f))
                                           ++unsoundSamples;
                               ++blocks;
                           } });

    std::thread messageThread ([&]
                               {
                                   for (std::size_t round = 0; ! stop.load(); ++round)
                                   {
                                       const auto& blob = blobs[round % std::size (blobs)];
                                       processor.setStateInformation (blob.data(), (int) blob.size());
                                       juce::MemoryBlock saved;
                                       processor.getStateInformation (saved);
                                       ++stateCalls;
                                   } });

    std::thread editor ([&]
                        {
                            for (int round = 0; ! stop.load(); ++round)
                            {
                                auto* parameter = processor.parameters.getParameter (parameterId (parameterTable[round % numParameters]));
                                parameter->beginChangeGesture();
                                // Runs from 0 to 1 inclusive: round 100 gives 1.0, round 101
                                // starts again at 0.
                                parameter->setValueNotifyingHost ((float) (round % 101) / 100.0f);
                                parameter->endChangeGesture();
                                ++edits;
                            } });

    std::this_thread::sleep_for (std::chrono::seconds (2));
    stop = true;
    // The lambdas capture locals by reference, so every thread must end before those go out of
    // scope.
    audio.join();
    messageThread.join();
    editor.join();

    // Without these minimums, a stalled thread would let the zero below pass untested.
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (stateCalls.load(), 10);
    EXPECT_GT (edits.load(), 10);
    EXPECT_EQ (unsoundSamples.load(), 0) << "samples outside [-1, 1] or NaN";

    // Afterwards the state is whole: it saves and restores into a fresh instance.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TovrinAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (parameterValues (fresh), parameterValues (processor));
}
