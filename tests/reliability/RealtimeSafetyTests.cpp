// processBlock called directly: no allocation, no free and no blocking lock on
// the audio thread, block after block, whatever the other threads are doing.
#include "AudioThreadWatch.h"
#include "TestProcessor.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Where the watch's own check keeps what it allocates, so the optimiser cannot
// drop an allocation that is never used.
void* volatile keep = nullptr;

constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;

// Reads the whole state into a block of its own, so the bytes stay as they were while the
// processor goes on changing.
juce::MemoryBlock save (TovrinAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The audio side of a host: buffers allocated once, then blocks processed with
// the watch armed around each call only, so that the test's own bookkeeping is
// never counted.
struct AudioThread
{
    TovrinAudioProcessor& processor;
    // Fixes the largest block: process() hands out pointers into these channels, so numSamples
    // must never exceed maxBlockSize.
    juce::AudioBuffer<float> buffer { 2, maxBlockSize };
    juce::MidiBuffer midi;
    AudioThreadCounts total;
    // blocks is also the phase offset in fill(), so resetting it in warmUp() restarts the signal
    // as well as the count.
    int blocks = 0, dirtyBlocks = 0;

    explicit AudioThread (TovrinAudioProcessor& p) : processor (p)
    {
        midi.ensureSize (64);
    }

    // Writes the same quiet sine to both channels. The phase moves on by one sample for each
    // block, whatever its size: with blocks at 3, sample 0 is 0.25 * sin (0.03). A size of 0
    // writes nothing.
    void fill (int numSamples)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (channel, i, 0.25f * (float) std::sin (0.01 * (i + blocks)));
    }

    void process (int numSamples, bool bypassed = false)
    {
        // An AudioBuffer that refers to the preallocated channels, as JUCE's
        // VST 3 client builds one for each block.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        // The signal is written through buffer, but block points at the same channels, so the
        // processor reads it there and overwrites it in place. It has to be refilled for each
        // block.
        fill (numSamples);

        // Only the processor's call runs inside the armed stretch; building block, filling it and
        // adding up the results stay outside.
        const auto counts = countOnThisThread ([&]
                                               {
                                                   if (bypassed)
                                                       processor.processBlockBypassed (block, midi);
                                                   else
                                                       processor.processBlock (block, midi); });
        total += counts;
        ++blocks;
        // Counts blocks, not events: a block with three allocations and one lock adds 1 here, but
        // 3 and 1 to total.
        dirtyBlocks += counts.isClean() ? 0 : 1;
    }
};

// Sets a parameter the way an editor does, telling the host as well. The ID must name an existing
// parameter, as the result of the look-up is used directly, and the value is in the normalised
// range 0 to 1.
void setFromEditor (TovrinAudioProcessor& processor, const char* id, float normalised)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}

//==============================================================================
struct RealtimeCase
{
    const char* name;
    std::function<void (TovrinAudioProcessor&, AudioThread&)> run;

    friend void PrintTo (const RealtimeCase& c, std::ostream* os) { *os << c.name; }
};

// Prepares the processor, runs four full blocks and then throws their counts away, so that a case
// starting here measures the running state only. What the very first blocks do is left to
// FirstBlockAfterPrepare, which does not call this.
void warmUp (TovrinAudioProcessor& processor, AudioThread& audio)
{
    processor.prepareToPlay (sampleRate, maxBlockSize);
    for (int i = 0; i < 4; ++i)
        audio.process (maxBlockSize);
    audio.total = {};
    audio.blocks = audio.dirtyBlocks = 0;
}

const RealtimeCase realtimeCases[] = {
    { "FirstBlockAfterPrepare",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          // prepareToPlay runs with the watch unarmed, so it may allocate; the block straight
          // after it may not. The second round repeats this with a new rate and a smaller block
          // size, on a processor that has already run.
          processor.prepareToPlay (sampleRate, maxBlockSize);
          audio.process (maxBlockSize);
          processor.prepareToPlay (96000.0, 64);
          audio.process (64);
      } },
    { "SteadyStateAtSeveralBlockSizes",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          warmUp (processor, audio);
          // Seven sizes of 50 blocks each make 350 blocks. They include a single sample, an odd
          // size, the full prepared size and, last, an empty block.
          for (int size : { 1, 2, 31, 64, 128, maxBlockSize, 0 })
              for (int i = 0; i < 50; ++i)
                  audio.process (size);
      } },
    { "ParameterChangesFromAnotherThread",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          warmUp (processor, audio);
          // Walks through the parameter table again and again while the blocks run. The value
          // steps from 0 to 1 in hundredths: round 150 gives 150 % 101 = 49, so 0.49. What this
          // thread allocates or locks is not counted, as the watch is armed on the audio side
          // only. The destructor joins the thread before the case returns, while the processor
          // still exists.
          Background editor ([&processor] (int round)
                             {
                                 // The table's IDs are string literals: their data ends in a zero.
                                 const auto& info = parameterTable[round % numParameters];
                                 setFromEditor (processor, info.id.data(), (float) (round % 101) / 100.0f); });
          for (int i = 0; i < 2000; ++i)
              audio.process (64);
      } },
    { "ParameterChangesOnTheAudioThreadBetweenBlocks",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          // As JUCE's VST 3 client applies the host's automation: setValue on the
          // audio thread just before processBlock, watched as well.
          warmUp (processor, audio);
          for (int i = 0; i < 500; ++i)
          {
              // The look-up by ID stays outside the watched call, so only setValue is measured.
              // Its counts go to total but not to dirtyBlocks, so an allocation here fails the
              // test with dirtyBlocks still at 0.
              auto* carrier = processor.parameters.getParameter ("carrier");
              audio.total += countOnThisThread ([&]
                                                { carrier->setValue ((float) (i % 100) / 100.0f); });
              audio.process (128);
          }
      } },
    { "AfterAStateRestore",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          warmUp (processor, audio);
          setFromEditor (processor, "carrier", 0.9f);
          const auto blob = save (processor);
          TovrinAudioProcessor other;
          other.setStateInformation (blob.getData(), (int) blob.getSize());
          // The restore happens between blocks and unwatched; the 100 blocks after it show whether
          // taking over the new state costs the audio thread anything.
          processor.setStateInformation (blob.getData(), (int) blob.getSize());
          for (int i = 0; i < 100; ++i)
              audio.process (maxBlockSize);
      } },
    { "StateSavesAndRestoresFromAnotherThread",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          warmUp (processor, audio);
          // Saved before the host thread starts and declared before it, so the bytes it reads by
          // reference neither change nor go away until it has been joined.
          const auto blob = save (processor);
          Background host ([&processor, &blob] (int round)
                           {
                               // Even rounds restore, odd rounds save, so both overlap with the
                               // audio blocks.
                               if (round % 2 == 0)
                                   processor.setStateInformation (blob.getData(), (int) blob.getSize());
                               else
                                   save (processor); });
          for (int i = 0; i < 2000; ++i)
              audio.process (64);
      } },
    { "BypassToggling",
      [] (TovrinAudioProcessor& processor, AudioThread& audio)
      {
          warmUp (processor, audio);
          // Switches every three blocks: 0 to 2 are processed, 3 to 5 bypassed, 6 to 8 processed
          // again. Both directions of the change are therefore met many times.
          for (int i = 0; i < 400; ++i)
              audio.process (maxBlockSize, (i / 3) % 2 == 1);
      } },
};

class RealtimeSafety : public ::testing::TestWithParam<RealtimeCase>
{
};
} // namespace

TEST_P (RealtimeSafety, TheAudioThreadNeitherAllocatesNorFreesNorLocks)
{
    // A new processor for each case, so no state carries over. It is declared before audio, which
    // keeps a reference to it.
    TovrinAudioProcessor processor;
    AudioThread audio (processor);
    GetParam().run (processor, audio);

    // A case that processed nothing would pass the zero checks below, so it fails here first.
    ASSERT_GT (audio.blocks, 0);
    EXPECT_EQ (audio.dirtyBlocks, 0) << "of " << audio.blocks << " blocks";
    EXPECT_EQ (audio.total.allocations, 0u);
    EXPECT_EQ (audio.total.frees, 0u);
    EXPECT_EQ (audio.total.locks, 0u);
    // The checks above do not end the test when they fail, so the figures are printed then too.
    std::printf ("[ figures  ] %s: %d blocks, %zu allocations, %zu frees, %zu locks\n",
                 GetParam().name,
                 audio.blocks,
                 audio.total.allocations,
                 audio.total.frees,
                 audio.total.locks);
}

// The case name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Direct, RealtimeSafety, ::testing::ValuesIn (realtimeCases), [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
// The zero counts above mean something only if the watch sees what it claims to.
TEST (AudioThreadWatch, SeesAllocationsFreesAndLocksOfTheArmedThreadOnly)
{
    struct Probe
    {
        const char* name;
        std::function<void()> action;
        // Lower bounds, in the order allocations, frees, locks. A library may do more than the
        // least the action needs.
        AudioThreadCounts atLeast;
    };

    std::mutex mutex;
    juce::CriticalSection section;
    // The order matters, as the probes hand memory on through keep: the vector made by the first
    // is deleted by the second, and the malloc block is grown by realloc and then freed. A vector
    // of 100 ints takes two allocations, the object and its elements, and so two frees.
    const Probe probes[] = {
        { "operator new", []
          { keep = new std::vector<int> (100); },
          { 2, 0, 0 } },
        { "operator delete", []
          { delete static_cast<std::vector<int>*> (keep); },
          { 0, 2, 0 } },
        { "malloc", []
          { keep = std::malloc (16); },
          { 1, 0, 0 } },
        { "realloc", []
          { keep = std::realloc (keep, 4096); },
          { 1, 0, 0 } },
        { "free", []
          { std::free (keep); },
          { 0, 1, 0 } },
        { "a juce::String", []
          { keep = new juce::String (juce::String (12345) + "abc"); },
          { 2, 0, 0 } },
        { "std::mutex", [&]
          { const std::lock_guard<std::mutex> guard (mutex); },
          { 0, 0, 1 } },
        { "juce::CriticalSection", [&]
          { const juce::ScopedLock guard (section); },
          { 0, 0, 1 } },
    };

    for (const auto& probe : probes)
    {
        const auto counts = countOnThisThread (probe.action);
        EXPECT_GE (counts.allocations, probe.atLeast.allocations) << probe.name;
        EXPECT_GE (counts.frees, probe.atLeast.frees) << probe.name;
        EXPECT_GE (counts.locks, probe.atLeast.locks) << probe.name;
    }

    // The lock probes leave keep alone, so it still holds the string.
    delete static_cast<juce::String*> (keep);

    AudioThreadCounts armedButIdle;
    // A handshake: the main thread waits for armed before it allocates, and sets done only after
    // its block has closed, so the allocations, the lock and the frees all fall within the
    // watcher's armed time.
    std::atomic<bool> armed { false }, done { false };
    std::thread watcher ([&]
                         {
                             armAudioThreadWatch();
                             armed = true;
                             while (! done.load())
                                 std::this_thread::yield();
                             armedButIdle = disarmAudioThreadWatch(); });
    while (! armed.load())
        std::this_thread::yield();
    {
        // Strings of 100 characters are too long for the small-string buffer, so each one
        // allocates.
        std::vector<std::string> elsewhere (100, std::string (100, 'x'));
        std::lock_guard<std::mutex> guard (mutex);
    }
    done = true;
    // armedButIdle is a plain struct written by the watcher, so it may be read only after the
    // join.
    watcher.join();
    EXPECT_TRUE (armedButIdle.isClean()) << armedButIdle.allocations << " allocations counted on an idle thread";
}
