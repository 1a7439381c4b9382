// The keyframe text of a stroke's motion, in the host's plain-text
// keyframe format, built in a growing host handle.
#ifndef VV_DIALOGS_KEYFRAME_TEXT_H
#define VV_DIALOGS_KEYFRAME_TEXT_H

#include <cstdint>
#include <string>

#include "core/host_api.h"
#include "model/records.h"

// A text in a host handle: `capacity` bytes, `length` of them used, no
// terminator. Growing adds 1024 bytes; when the host cannot give a bigger
// handle the text being appended is dropped and the rest stays.
struct TextBuffer {
    const PF_UtilCallbacks* utils = nullptr;
    PF_Handle handle = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

// A buffer of 1024 bytes; false when the host has no handle for it.
bool NewTextBuffer(const PF_InData* in_data, TextBuffer* buffer);
void AppendText(TextBuffer* buffer, const char* text, uint32_t bytes);
void AppendText(TextBuffer* buffer, const char* text);
// The text so far (`length` bytes), copied out of the host's block into
// `dest`; false without a handle or when the block cannot be locked.
// Allocates nothing, so the block is never left locked.
bool CopyText(const TextBuffer& buffer, char* dest);
// The same as a string (empty where CopyText fails).
std::string TextString(const TextBuffer& buffer);
void DisposeTextBuffer(TextBuffer* buffer);

// Appends the keyframe text of the first selected stroke that has samples:
// Position, then Scale and Opacity as the current brush's stylus flags
// say, one key per half frame. Numbers go through the host's sprintf. The
// text ends "End of Keyframe Data\r\n " (the blank becomes the clipboard
// text's terminator). False, with nothing appended, when the drawing has
// no selection or no such stroke.
bool BuildKeyframeText(const PF_InData* in_data, MemHandle drawing, float sourceWidth, float sourceHeight,
                       float unitsPerSecond, TextBuffer* text);

// The frame rate as the export takes it: time scale over the local time
// step in whole units (2997 / 100 is 29); 0 for a step below 1.
float KeyframeUnitsPerSecond(A_u_long timeScale, A_long localTimeStep);

// Whether the host parses keyframe text from the clipboard: spec version
// 12.2 or later, compared as a (major, minor) pair.
bool HostSupportsKeyframeExport(PF_SpecVersion version);

#endif
