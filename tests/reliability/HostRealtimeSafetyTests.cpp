// The same promise through a real VST 3 host's process call: our Vst3Host loads
// the built bundle, and the watch counts everything the module does on the
// audio thread, JUCE's VST 3 client included.
#include "AudioThreadWatch.h"

#include "HostPlugin.h"
#include "HostProcess.h"

#include "../../source/Parameters.h"
#include "../../source/VectorPath.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <immintrin.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlockSize = 512;
constexpr Vst::ParamID bypassId = 0x62797073;

// What JUCE's VST 3 client does on the audio thread around our processBlock, with
// the patches of cmake/juce-patches applied, read from its source
// (juce_VST3_Wrapper.cpp, juce_VST3Common.h, juce_AudioProcessor.cpp):
// - no allocation and no free: the client's buffers and channel maps are made
//   in setupProcessing/setActive, and process() only reads them;
// - one lock per process call: the processor's callback lock
//   (AudioProcessor::callbackLock, a CriticalSection), held around processBlock.
//   Its only other holder is AudioProcessor::suspendProcessing, which assigns one
//   bool under it; neither the client nor our plug-in calls it or takes the lock
//   anywhere else, so the audio thread never waits on an allocation, a wait or
//   I/O there;
// - per parameter whose value a block's queue changes (every parameter these
//   cases queue changes its value): the parameter's listener lock
//   (AudioProcessorParameter::listenerLock) in sendValueChangedMessageToListeners,
//   and for the parameters attached to the processor also the processor's
//   listener lock (AudioProcessor::listenerLock) in getListenerLocked, once for
//   its one listener, the client's controller. The bypass parameter the client
//   adds has only the first. These two do not meet the audio thread's rule, and
//   stay because they belong to every JUCE plug-in's parameters, not to the
//   client: on the message thread, addListener and removeListener (an editor
//   opening or closing) hold them while an Array may grow, and the parameter's
//   lock is held while an edit from the editor (setValueNotifyingHost,
//   beginChangeGesture) runs its listeners, which include the client's
//   controller and through it the host's performEdit/beginEdit. An audio thread
//   that changes a parameter at that moment waits for them. The README lists
//   this under the client's known limits.
// Everything else would be ours: processBlock itself is held to zero in
// RealtimeSafetyTests.cpp.
struct ClientLocks
{
    std::size_t perProcessCall = 1, perChangedParameter = 2, perChangedBypass = 1;
};

// Loaded once: the module stays in memory for the whole run, as in a host.
vst3host::Module& module()
{
    static vst3host::Module loaded (SONAVEL_VST3_MODULE);
    return loaded;
}

// The host's number of the parameter that sets `setting`, found by its title.
Vst::ParamID parameterId (vst3host::Plugin& plugin, float ToneSettings::*setting)
{
    const std::string title (parameterInfo (setting).name);

    for (const auto& parameter : plugin.parameters())
        if (parameter.title == title)
            return parameter.id;

    ADD_FAILURE() << "no parameter \"" << title << "\"";
    return 0;
}

struct HostAudio
{
    vst3host::Plugin& plugin;
    vst3host::ProcessBuffers buffers { 2, 2, maxBlockSize, sampleRate };
    vst3host::ParameterChanges changes;
    AudioThreadCounts total;
    int blocks = 0, blocksNotAsExpected = 0, failedCalls = 0;

    // One block; the changes are queued before the watch is armed and forgotten
    // after, as a host fills its queues outside the plug-in's process call.
    void process (int numSamples, std::function<void (vst3host::ParameterChanges&)> queue = {})
    {
        changes.clear();
        if (queue)
            queue (changes);

        const ClientLocks client;
        std::size_t expectedLocks = client.perProcessCall;

        for (Steinberg::int32 i = 0; i < changes.getParameterCount(); ++i)
            expectedLocks += changes.getParameterData (i)->getParameterId() == bypassId ? client.perChangedBypass
                                                                                        : client.perChangedParameter;

        tresult result = kResultOk;
        const auto counts = countOnThisThread ([&]
                                               { result = buffers.process (plugin.processor(), numSamples, &changes); });
        total += counts;
        ++blocks;
        const bool asExpected = counts.allocations == 0 && counts.frees == 0 && counts.locks == expectedLocks;
        blocksNotAsExpected += asExpected ? 0 : 1;
        failedCalls += result == kResultOk ? 0 : 1;
    }

    explicit HostAudio (vst3host::Plugin& p) : plugin (p) {}

    void reset()
    {
        total = {};
        blocks = blocksNotAsExpected = failedCalls = 0;
    }
};

struct HostCase
{
    const char* name;
    std::function<void (vst3host::Plugin&, HostAudio&)> run;

    friend void PrintTo (const HostCase& c, std::ostream* os) { *os << c.name; }
};

void warmUp (HostAudio& audio)
{
    for (int i = 0; i < 4; ++i)
        audio.process (maxBlockSize);
    audio.reset();
}

const HostCase hostCases[] = {
    { "FirstBlockAfterSetup",
      [] (vst3host::Plugin&, HostAudio& audio)
      { audio.process (maxBlockSize); } },
    { "SteadyStateAtSeveralBlockSizes",
      [] (vst3host::Plugin&, HostAudio& audio)
      {
          warmUp (audio);
          for (int size : { 1, 31, 64, maxBlockSize, 0 })
              for (int i = 0; i < 50; ++i)
                  audio.process (size);
      } },
    { "AutomationWithEveryBlock",
      [] (vst3host::Plugin& plugin, HostAudio& audio)
      {
          const auto carrier = parameterId (plugin, &ToneSettings::carrier);
          const auto tone = parameterId (plugin, &ToneSettings::tone);
          warmUp (audio);
          for (int i = 0; i < 500; ++i)
              audio.process (128, [&] (vst3host::ParameterChanges& changes)
                             {
                                 changes.add (carrier, 0, (i % 100) / 100.0);
                                 changes.add (carrier, 64, ((i + 50) % 100) / 100.0);
                                 changes.add (tone, 10, (i % 7) / 7.0); });
      } },
    { "BypassToggling",
      [] (vst3host::Plugin&, HostAudio& audio)
      {
          warmUp (audio);
          for (int i = 0; i < 400; ++i)
              audio.process (maxBlockSize, [&] (vst3host::ParameterChanges& changes)
                             {
                                 if (i % 3 == 0)
                                     changes.add (bypassId, 0, (i / 3) % 2 == 0 ? 1.0 : 0.0); });
      } },
    { "AfterAStateRestore",
      [] (vst3host::Plugin& plugin, HostAudio& audio)
      {
          warmUp (audio);
          const auto state = plugin.getState();
          plugin.setState (state);
          for (int i = 0; i < 100; ++i)
              audio.process (maxBlockSize);
      } },
    { "ControllerEditsAndStateCallsFromOtherThreads",
      [] (vst3host::Plugin& plugin, HostAudio& audio)
      {
          const auto mix = parameterId (plugin, &ToneSettings::mix);
          warmUp (audio);
          const auto state = plugin.getState();
          Background editor ([&] (int round)
                             { plugin.controller().setParamNormalized (mix, (round % 101) / 100.0); });
          Background host ([&] (int round)
                           {
                               if (round % 2 == 0)
                                   plugin.setState (state);
                               else
                                   plugin.getState(); });
          for (int i = 0; i < 2000; ++i)
              audio.process (64);
      } },
};

class HostRealtimeSafety : public ::testing::TestWithParam<HostCase>
{
};
} // namespace

TEST_P (HostRealtimeSafety, NoAllocationAndOnlyTheClientsKnownLocks)
{
    auto hostContext = owned (new vst3host::HostContext());
    vst3host::Plugin plugin (module(), hostContext);
    plugin.startStereoProcessing (sampleRate, maxBlockSize, Vst::kRealtime);
    HostAudio audio (plugin);

    GetParam().run (plugin, audio);
    plugin.stopProcessing();

    ASSERT_GT (audio.blocks, 0);
    EXPECT_EQ (audio.failedCalls, 0);
    EXPECT_EQ (audio.total.allocations, 0u);
    EXPECT_EQ (audio.total.frees, 0u);
    EXPECT_EQ (audio.blocksNotAsExpected, 0) << "of " << audio.blocks << " blocks";
    std::printf ("[ figures  ] %s: %d blocks, %zu allocations, %zu frees, %zu locks\n",
                 GetParam().name,
                 audio.blocks,
                 audio.total.allocations,
                 audio.total.frees,
                 audio.total.locks);
}

INSTANTIATE_TEST_SUITE_P (ThroughVst3Host, HostRealtimeSafety, ::testing::ValuesIn (hostCases), [] (const auto& info)
                          { return std::string (info.param.name); });

// The module's own code calls the executable's malloc and pthread_mutex_lock:
// without that, the zero counts above would prove nothing.
TEST (HostAudioThreadWatch, SeesWhatTheModuleAllocatesAndLocks)
{
    auto hostContext = owned (new vst3host::HostContext());
    vst3host::Plugin plugin (module(), hostContext);

    // A bypass change through the queue is one more parameter change: a bypass
    // toggled on every block must cost the client one more lock than a plain block.
    plugin.startStereoProcessing (sampleRate, maxBlockSize, Vst::kRealtime);
    HostAudio audio (plugin);
    warmUp (audio);
    audio.process (64);
    const auto plain = audio.total;
    audio.reset();
    audio.process (64, [] (vst3host::ParameterChanges& changes)
                   { changes.add (bypassId, 0, 1.0); });
    EXPECT_GT (audio.total.locks, plain.locks);
    plugin.stopProcessing();

    // Reading the state allocates inside the module (a value tree, XML text) and
    // takes the parameter tree's lock. The stream has room enough beforehand, so
    // that none of the counted allocations is the host's own.
    auto stream = vst3host::makeMemoryStream();
    stream->setSize (1 << 16);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    const auto counts = countOnThisThread ([&]
                                           { plugin.component().getState (stream); });
    EXPECT_GE (counts.allocations, 1u);
    EXPECT_GE (counts.locks, 1u);
}

//==============================================================================
// Speed, as the path the module takes: a module whose tones run on a narrower
// vector sine than this CPU's fastest path, or on the exact sine alone, gives the
// same bits, only slower. glibc's vector sines, one per width, are replaced in
// this executable by ones that count their calls and hand on to glibc's.
namespace
{
std::atomic<long> twoWideSines { 0 }, fourWideSines { 0 }, eightWideSines { 0 };

void* glibcVectorSine (const char* name)
{
    static void* const libmvec = dlopen ("libmvec.so.1", RTLD_NOW);
    return libmvec != nullptr ? dlsym (libmvec, name) : nullptr;
}

// Looked up before any audio runs: dlopen allocates, which the watch above counts.
void* const glibcTwoWide = glibcVectorSine ("_ZGVbN2v_sin");
void* const glibcFourWide = glibcVectorSine ("_ZGVdN4v_sin");
void* const glibcEightWide = glibcVectorSine ("_ZGVeN8v_sin");
} // namespace

extern "C" __m128d _ZGVbN2v_sin (__m128d x)
{
    twoWideSines.fetch_add (1, std::memory_order_relaxed);
    return reinterpret_cast<__m128d (*) (__m128d)> (glibcTwoWide) (x);
}

extern "C" __attribute__ ((target ("avx2"))) __m256d _ZGVdN4v_sin (__m256d x)
{
    fourWideSines.fetch_add (1, std::memory_order_relaxed);
    return reinterpret_cast<__m256d (*) (__m256d)> (glibcFourWide) (x);
}

extern "C" __attribute__ ((target ("avx512f"))) __m512d _ZGVeN8v_sin (__m512d x)
{
    eightWideSines.fetch_add (1, std::memory_order_relaxed);
    return reinterpret_cast<__m512d (*) (__m512d)> (glibcEightWide) (x);
}

TEST (HostVectorSines, ANewInstanceTakesTheFastestPathThisCpuHas)
{
    const auto fastest = fastestVectorPath();
    ASSERT_NE (fastest, VectorPath::scalar) << "this build or CPU has no vector sines";

    auto hostContext = owned (new vst3host::HostContext());
    vst3host::Plugin plugin (module(), hostContext);
    plugin.startStereoProcessing (sampleRate, maxBlockSize, Vst::kRealtime);
    vst3host::ProcessBuffers buffers (2, 2, maxBlockSize, sampleRate);

    // A block of a multiple of eight frames: the eight-wide path leaves no remainder
    // to the narrower sines.
    twoWideSines = fourWideSines = eightWideSines = 0;
    ASSERT_EQ (buffers.process (plugin.processor(), maxBlockSize), kResultOk);
    plugin.stopProcessing();

    // Both tones' sines, maxBlockSize each, all through the widest sine the path has.
    const long sines = 2 * maxBlockSize;
    const long expected[] = { fastest == VectorPath::sse2 ? sines / 2 : 0,
                              fastest == VectorPath::avx2 ? sines / 4 : 0,
                              fastest == VectorPath::avx512 ? sines / 8 : 0 };
    EXPECT_EQ (twoWideSines.load(), expected[0]) << nameOf (fastest);
    EXPECT_EQ (fourWideSines.load(), expected[1]) << nameOf (fastest);
    EXPECT_EQ (eightWideSines.load(), expected[2]) << nameOf (fastest);
}
