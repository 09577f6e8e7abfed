// The same promise through a real VST 3 host's process call: our Vst3Host loads
// the built bundle, and the watch counts everything the module does on the
// audio thread, JUCE's VST 3 client included.
#include "AudioThreadWatch.h"

#include "HostEditorWindow.h"
#include "HostPlugin.h"
#include "HostProcess.h"

#include "Parameters.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
// - no lock: a parameter the block's queue changes gets its value (an atomic)
//   and a flag, and the component's timer tells its listeners on the message
//   thread; the processor's callback lock is only tried, which never waits.
// Everything else would be ours: processBlock itself is held to zero in
// RealtimeSafetyTests.cpp.

// Loaded once: the module stays in memory for the whole run, as in a host, and
// the watch is shown it once loaded.
vst3host::Module& module()
{
    static vst3host::Module loaded (SONAVEL_VST3_MODULE);
    static const bool watched = watchLoadedModule (std::filesystem::path (SONAVEL_VST3_MODULE).filename().string().c_str());
    EXPECT_TRUE (watched) << "the watch cannot see the module's calls";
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
    int blocks = 0, blocksNotClean = 0, failedCalls = 0;

    // One block; the changes are queued before the watch is armed and forgotten
    // after, as a host fills its queues outside the plug-in's process call.
    void process (int numSamples, std::function<void (vst3host::ParameterChanges&)> queue = {})
    {
        changes.clear();
        if (queue)
            queue (changes);

        tresult result = kResultOk;
        const auto counts = countOnThisThread ([&]
                                               { result = buffers.process (plugin.processor(), numSamples, &changes); });
        total += counts;
        ++blocks;
        blocksNotClean += counts.isClean() ? 0 : 1;
        failedCalls += result == kResultOk ? 0 : 1;
    }

    explicit HostAudio (vst3host::Plugin& p) : plugin (p) {}

    void reset()
    {
        total = {};
        blocks = blocksNotClean = failedCalls = 0;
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

TEST_P (HostRealtimeSafety, NoAllocationFreeOrLock)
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
    EXPECT_EQ (audio.total.locks, 0u);
    EXPECT_EQ (audio.blocksNotClean, 0) << "of " << audio.blocks << " blocks";
    std::printf ("[ figures  ] %s: %d blocks, %zu allocations, %zu frees, %zu locks\n",
                 GetParam().name,
                 audio.blocks,
                 audio.total.allocations,
                 audio.total.frees,
                 audio.total.locks);
}

INSTANTIATE_TEST_SUITE_P (ThroughVst3Host, HostRealtimeSafety, ::testing::ValuesIn (hostCases), [] (const auto& info)
                          { return std::string (info.param.name); });

//==============================================================================
// The same with the editor. The audio thread runs on a thread of its own, a
// block at a time, while this thread, the editor's message thread, keeps the
// editor open (its timers and repaints, and the parameter notifications the
// client hands it) or opens and closes it again and again (each opening adds a
// listener to every parameter, each closing removes them).
namespace
{
enum class Editor
{
    closed,
    open,
    openingAndClosing
};

struct AutomationCase
{
    const char* name;
    int changesPerBlock;
    Editor editor;

    friend void PrintTo (const AutomationCase& c, std::ostream* os) { *os << c.name; }
};

class HostRealtimeAutomation : public ::testing::TestWithParam<AutomationCase>
{
};
} // namespace

TEST_P (HostRealtimeAutomation, NoAllocationFreeOrLockWhateverTheEditorDoes)
{
    const auto& automation = GetParam();
    auto hostContext = owned (new vst3host::HostContext());
    vst3host::Plugin plugin (module(), hostContext);
    plugin.startStereoProcessing (sampleRate, maxBlockSize, Vst::kRealtime);
    HostAudio audio (plugin);

    std::vector<Vst::ParamID> ids;
    for (const auto& row : parameterTable)
        ids.push_back (parameterId (plugin, row.setting));

    std::unique_ptr<vst3host::EditorWindow> window;

    if (automation.editor != Editor::closed)
    {
        ASSERT_TRUE (vst3host::EditorWindow::canOpenWindows()) << "the editor cases need a display (run them under xvfb-run)";
        window = std::make_unique<vst3host::EditorWindow> (plugin);
    }

    // Every change is a new value, so that every one reaches the parameter.
    std::atomic<bool> audioDone { false };
    std::thread audioThread ([&]
                             {
                                 warmUp (audio);
                                 for (int block = 0; block < 400; ++block)
                                 {
                                     audio.process (128, [&] (vst3host::ParameterChanges& changes)
                                                    {
                                                        for (int i = 0; i < automation.changesPerBlock; ++i)
                                                            changes.add (ids[(std::size_t) i], 0, ((block + 17 * i) % 100) / 100.0); });
                                     std::this_thread::sleep_for (std::chrono::milliseconds (1));
                                 }
                                 audioDone = true; });

    for (int round = 0; ! audioDone; ++round)
    {
        if (window == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        else
            window->runEventLoop (std::chrono::milliseconds (10));

        if (automation.editor == Editor::openingAndClosing && round % 4 == 3)
        {
            window.reset();
            window = std::make_unique<vst3host::EditorWindow> (plugin);
        }
    }

    audioThread.join();
    window.reset();
    plugin.stopProcessing();

    EXPECT_EQ (audio.blocks, 400);
    EXPECT_EQ (audio.failedCalls, 0);
    EXPECT_EQ (audio.blocksNotClean, 0) << "of " << audio.blocks << " blocks";
    std::printf ("[ figures  ] %s: %d blocks, %zu allocations, %zu frees, %zu locks\n",
                 automation.name,
                 audio.blocks,
                 audio.total.allocations,
                 audio.total.frees,
                 audio.total.locks);
}

INSTANTIATE_TEST_SUITE_P (ThroughVst3Host,
                          HostRealtimeAutomation,
                          ::testing::Values (AutomationCase { "NoChangeEditorClosed", 0, Editor::closed },
                                             AutomationCase { "OneChangeEditorClosed", 1, Editor::closed },
                                             AutomationCase { "SixChangesEditorClosed", 6, Editor::closed },
                                             AutomationCase { "NoChangeEditorWindowOpen", 0, Editor::open },
                                             AutomationCase { "OneChangeEditorWindowOpen", 1, Editor::open },
                                             AutomationCase { "SixChangesEditorWindowOpen", 6, Editor::open },
                                             AutomationCase { "NoChangeEditorWindowOpeningAndClosing", 0, Editor::openingAndClosing },
                                             AutomationCase { "OneChangeEditorWindowOpeningAndClosing", 1, Editor::openingAndClosing },
                                             AutomationCase { "SixChangesEditorWindowOpeningAndClosing", 6, Editor::openingAndClosing }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

// The watch sees the module's own allocations, frees and locks (through the
// executable's replacements on Linux, the module's import table on Windows):
// without that, the zero counts above would prove nothing.
TEST (HostAudioThreadWatch, SeesWhatTheModuleAllocatesAndLocks)
{
    auto hostContext = owned (new vst3host::HostContext());
    vst3host::Plugin plugin (module(), hostContext);

    // A change from the controller, as a host makes it on its own thread, tells
    // the parameter's listeners there, under the parameter's and the
    // processor's listener locks: the locks the audio thread no longer takes.
    const auto mix = parameterId (plugin, &ToneSettings::mix);
    const auto edit = countOnThisThread ([&]
                                         { plugin.controller().setParamNormalized (mix, 0.25); });
    EXPECT_GE (edit.locks, 2u);

    // Reading the state allocates inside the module (a value tree, XML text),
    // frees what it made, and takes the parameter tree's lock. The stream has room enough beforehand, so
    // that none of the counted allocations is the host's own.
    auto stream = vst3host::makeMemoryStream();
    stream->setSize (1 << 16);
    stream->seek (0, IBStream::kIBSeekSet, nullptr);
    const auto counts = countOnThisThread ([&]
                                           { plugin.component().getState (stream); });
    EXPECT_GE (counts.allocations, 1u);
    EXPECT_GE (counts.frees, 1u);
    EXPECT_GE (counts.locks, 1u);
}

//==============================================================================
#if defined(__linux__) && defined(__x86_64__)
#include "VectorPath.h"

#include <dlfcn.h>
#include <immintrin.h>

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
#endif
