// The editor view, as a host asks for it (not attached to a window).

#include "HostTestSupport.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace hosttest
{
namespace
{
using namespace Steinberg;

IPtr<IPlugView> createEditorView (vst3host::Plugin& plugin)
{
    return owned (plugin.controller().createView (Vst::ViewType::kEditor));
}

TEST (HostEditor, ViewForTheX11EmbedWindowWithASensibleSize)
{
    const auto plugin = makePlugin();
    const auto view = createEditorView (*plugin);
    ASSERT_TRUE (view) << "createView (\"editor\") gave no view";

    struct PlatformCase
    {
        FIDString type;
        tresult expected;
    };

#if _WIN32
    // The Windows module's view embeds in a window handle instead.
    const FIDString nativeType = kPlatformTypeHWND;
    const PlatformCase platforms[] = {
        { kPlatformTypeX11EmbedWindowID, kResultFalse },
        { kPlatformTypeHWND, kResultTrue },
#else
    const FIDString nativeType = kPlatformTypeX11EmbedWindowID;
    const PlatformCase platforms[] = {
        { kPlatformTypeX11EmbedWindowID, kResultTrue },
        { kPlatformTypeHWND, kResultFalse },
#endif
        { kPlatformTypeNSView, kResultFalse },
        { kPlatformTypeHIView, kResultFalse },
    };

    for (const auto& platform : platforms)
        EXPECT_EQ (view->isPlatformTypeSupported (platform.type), platform.expected) << platform.type;

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    RecordProperty ("editorWidth", size.getWidth());
    RecordProperty ("editorHeight", size.getHeight());
    EXPECT_GE (size.getWidth(), 200) << "wide enough for a slider with its label";
    EXPECT_LE (size.getWidth(), 4000);
    // The generic editor lists the seven parameters one above the other.
    EXPECT_GE (size.getHeight(), 7 * 20);
    EXPECT_LE (size.getHeight(), 4000);

    // Attaching to nothing is refused rather than crashing.
    EXPECT_NE (view->attached (nullptr, nativeType), kResultOk);
}

TEST (HostEditor, OnlyTheEditorViewExists)
{
    const auto plugin = makePlugin();

    const char* const otherNames[] = { "", "Editor", "editor ", "inspector" };

    for (const auto* name : otherNames)
    {
        const auto view = owned (plugin->controller().createView (name));
        EXPECT_FALSE (view) << "\"" << name << "\"";
    }

    EXPECT_FALSE (owned (plugin->controller().createView (nullptr)));
}

TEST (HostEditor, OpensAgainAfterClosing)
{
    const auto plugin = makePlugin();

    for (int round = 0; round < 3; ++round)
    {
        const auto view = createEditorView (*plugin);
        ASSERT_TRUE (view) << "round " << round;
    }
}

} // namespace
} // namespace hosttest
