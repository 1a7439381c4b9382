// The keyframe text goes on the clipboard as CF_TEXT; the host is then
// asked to parse it and a click sounds.
#include <windows.h>
#include <mmsystem.h>

#include "core/globals.h"
#include "core/module_instance.h"
#include "core/suites.h"
#include "dialogs/keyframe_export.h"

namespace {

// The text with its last byte (the trailing blank) replaced by the
// terminator. No owner window: the host may own the focus meanwhile.
bool PutOnClipboard(const TextBuffer& buffer) {
    if (buffer.length == 0) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, buffer.length);
    if (block == nullptr) return false;
    auto* bytes = static_cast<char*>(GlobalLock(block));
    const bool copied = bytes != nullptr && CopyText(buffer, bytes);
    if (copied) bytes[buffer.length - 1] = '\0';
    if (bytes != nullptr) GlobalUnlock(block);
    if (!copied) {
        GlobalFree(block);
        return false;
    }

    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // Once set, the clipboard owns the block.
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);
    return placed;
}

void AskHostToParse(PF_InData* in_data, PF_OutData* out_data) {
    const AEGP_PluginHelperSuite2* helper = nullptr;
    if (AcquireHostSuite(in_data, out_data, kAEGPPluginHelperSuite2, 1, "Could not acquire helper suite 2",
                         &helper) != PF_Err_NONE)
        return;
    helper->AEGP_ParseClipboard();
    ReleaseHostSuite(in_data, out_data, kAEGPPluginHelperSuite2, 1, "Could not release helper suite 2");
}

}  // namespace

bool ExportKeyframes(PF_InData* in_data, PF_OutData* out_data, float sourceWidth, float sourceHeight,
                     float unitsPerSecond) {
    TextBuffer text;
    if (!NewTextBuffer(in_data, &text)) return false;
    bool exported = false;
    if (BuildKeyframeText(in_data, CurrentDrawing.live, sourceWidth, sourceHeight, unitsPerSecond, &text) &&
        PutOnClipboard(text)) {
        exported = true;
        AskHostToParse(in_data, out_data);
        // From the module's resources, asynchronously. Not with SND_MEMORY:
        // that would read the resource name as sound data.
        PlaySoundA("RC_WAV_FLASH", ModuleInstance(), SND_RESOURCE | SND_ASYNC);
    }
    DisposeTextBuffer(&text);
    return exported;
}
