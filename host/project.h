// A vvhost project: one layer with the effect applied, kept as a JSON file.
//
//   {
//     "vvhostProject": 1,
//     "layer": { "width": 640, "height": 360, "image": "photo.png" },   (or "color": "RRGGBBAA")
//     "frameRate": { "timeScale": 30000, "frameDuration": 1001 },
//     "duration": 5.0,
//     "params": { "Playback Mode...": { "value": 4 },
//                 "Playback Speed": { "value": 1.0, "keyframes": [ { "time": 0, "value": 1 } ] } },
//     "sequenceData": "<base64 of the flattened bytes the module wrote>"
//   }
//
// The image path is relative to the project file. Parameters are named as
// ParamDisplayName gives them; values are in user units.
#ifndef VV_HOST_PROJECT_H
#define VV_HOST_PROJECT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/host_api.h"
#include "host/host_params.h"

namespace vvhost {

struct FrameRate {
    A_u_long timeScale = 30;  // units per second
    A_long frameDuration = 1;  // units per frame
};

// "30", "29.97" (30000/1001, as hosts do), "23.976" (24000/1001), "12.5",
// or an exact "30000/1001".
bool ParseFrameRate(const std::string& text, FrameRate* rate, std::string* error);
std::string FormatFrameRate(const FrameRate& rate);

struct ParamSetting {
    std::string name;
    double value = 0;
    std::vector<Keyframe> keyframes;
};

struct Project {
    int width = 0, height = 0;
    std::string image;       // relative to the project file; empty: a solid colour
    uint32_t color = 0xFFFFFFFF;  // RRGGBBAA
    FrameRate rate;
    double duration = 0;  // seconds
    std::vector<ParamSetting> params;  // in the module's registration order
    bool hasSequenceData = false;
    std::vector<uint8_t> sequenceData;
    // Top-level members this vvhost does not know (a newer one's, or a
    // user's notes), as a JSON object's text, written back as they came.
    std::string otherMembers;

    // Frames in the duration, at least 1.
    A_long FrameCount() const;
    ParamSetting* FindParam(const std::string& name);
};

// What every project keeps to, read or made: layer sides of 1 to 30000 and
// a duration whose frame times fit the host's 32-bit time fields. False
// with the reason.
bool WithinProjectLimits(const Project& project, std::string* why);

// False with a message that names the file and what is wrong; `project` is
// then unchanged.
bool LoadProject(const std::string& path, Project* project, std::string* error);
// Writes through WriteFileAtomically (below), so a failed save leaves the
// old file as it was.
bool SaveProject(const std::string& path, const Project& project, std::string* error);

// The image's path for opening: relative to the project file's folder.
std::string ResolveLayerImage(const std::string& project_path, const std::string& image);
// The path to store for an image given on the command line (relative to
// the working folder): relative to the project file's folder.
std::string RelativeLayerImage(const std::string& project_path, const std::string& image);

bool ParseColor(const std::string& text, uint32_t* rgba);

std::string Base64Encode(const std::vector<uint8_t>& bytes);
bool Base64Decode(const std::string& text, std::vector<uint8_t>* bytes);

// Whole-file helpers. WriteFileAtomically writes a temporary file beside
// the file it replaces and renames it over that file, which then keeps its
// permissions; through a symbolic link it replaces the link's target. It
// refuses a read-only file or one that is not a plain file, and on any
// failure leaves the old file as it was and no temporary file behind.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error);

}  // namespace vvhost

#endif
