// Project files: frame rates, base64, and what a damaged file gives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/project.h"

namespace {

// Each row pairs a rate text with the exact fraction the parser must give: decimal NTSC rates such
// as 29.97 must become 30000/1001 rather than a nearby rounded fraction, 12.5 must become 25/2,
// and fraction texts are taken as written.
TEST(FrameRate, NtscRatesMapToTheirExactFractions) {
    struct Case {
        const char* text;
        A_u_long scale;
        A_long duration;
    } const cases[] = {{"30", 30, 1},          {"25", 25, 1},           {"29.97", 30000, 1001},
                       {"23.976", 24000, 1001}, {"59.94", 60000, 1001}, {"47.952", 48000, 1001},
                       {"12.5", 25, 2},        {"30000/1001", 30000, 1001}, {"24/1", 24, 1}};
    for (const Case& c : cases) {
        vvhost::FrameRate r;
        std::string error;
        ASSERT_TRUE(vvhost::ParseFrameRate(c.text, &r, &error)) << c.text << ": " << error;
        EXPECT_EQ(r.timeScale, c.scale) << c.text;
        EXPECT_EQ(r.frameDuration, c.duration) << c.text;
    }
    // Empty text, zero, a negative rate, words, a zero denominator, a zero numerator, a cut-off
    // fraction, trailing unit letters and exponent notation must all be refused.
    for (const char* bad : {"", "0", "-24", "fast", "30/0", "0/1", "30/", "24fps", "1e9"}) {
        vvhost::FrameRate r;
        std::string error;
        EXPECT_FALSE(vvhost::ParseFrameRate(bad, &r, &error)) << bad;
    }
}

TEST(FrameRate, FrameCountRoundsTheDurationToWholeFrames) {
    vvhost::Project p;
    p.rate = {30000, 1001};
    p.duration = 2;
    EXPECT_EQ(p.FrameCount(), 60);  // 59.94 frames
    p.rate = {24, 1};
    // 0.01 s at 24 fps is 0.24 frames, which plain rounding would make 0; the test requires 1
    // frame.
    p.duration = 0.01;
    EXPECT_EQ(p.FrameCount(), 1);
}

// Three input bytes give four characters with no padding, two bytes give one '=', one byte gives
// '==', and no bytes give empty text.
TEST(Base64, KnownTextsAndEveryTailLength) {
    auto bytes = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
    EXPECT_EQ(vvhost::Base64Encode(bytes("Man")), "TWFu");
    EXPECT_EQ(vvhost::Base64Encode(bytes("Ma")), "TWE=");
    EXPECT_EQ(vvhost::Base64Encode(bytes("M")), "TQ==");
    EXPECT_EQ(vvhost::Base64Encode(bytes("")), "");
    std::vector<uint8_t> all;
    // Counting down from 255 puts high bit patterns first, so the encoded texts reach the top of
    // the alphabet, such as '/'.
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(255 - i));
    // Lengths 0 to 7 meet every remainder of the length by 3 at least twice.
    for (size_t n = 0; n <= 7; ++n) {
        // out starts as the single byte 9, so a decode that appended to the vector instead of
        // replacing its contents would fail the comparison.
        std::vector<uint8_t> in(all.begin(), all.begin() + static_cast<long>(n)), out{9};
        ASSERT_TRUE(vvhost::Base64Decode(vvhost::Base64Encode(in), &out)) << n;
        EXPECT_EQ(out, in) << n;
    }
    std::vector<uint8_t> out{1, 2, 3};
    // In order: data after padding, a lone character, padding in the middle, characters outside
    // the alphabet, too much padding, and leftover bits of 'R' that are not zero.
    for (const char* bad : {"TQ=a", "T", "TW=u", "@@@@", "TQ===", "TR=="})
        EXPECT_FALSE(vvhost::Base64Decode(bad, &out)) << bad;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));  // untouched on failure
}

// The fixture works on one fixed file in the working folder, and TearDown deletes it after each
// test so no test reads another's file.
class ProjectFile : public ::testing::Test {
protected:
    std::string path = "project_test.json";
    void Write(const std::string& text) {
        // Binary mode writes the text byte for byte, with no newline translation on Windows.
        std::ofstream(path, std::ios::binary) << text;
    }
    void TearDown() override { std::remove(path.c_str()); }
};

// The round trip covers an image path with a space, a fractional rate, a parameter with keyframes
// and sequence bytes that include 0 and 255.
TEST_F(ProjectFile, SavedProjectsReadBackAsTheyWere) {
    vvhost::Project p;
    p.width = 320;
    p.height = 200;
    p.image = "pictures/layer one.png";
    p.rate = {24000, 1001};
    p.duration = 2.5;
    // Each parameter is a name, a value and a list of (time, value) keyframes; the first one has
    // none.
    p.params = {{"Playback Mode...", 4, {}}, {"Playback Speed", 1, {{0, 1}, {1.5, 2.25}}}};
    p.hasSequenceData = true;
    p.sequenceData = {8, 1, 0, 0, 0, 255, 7};
    std::string error;
    ASSERT_TRUE(vvhost::SaveProject(path, p, &error)) << error;
    vvhost::Project q;
    ASSERT_TRUE(vvhost::LoadProject(path, &q, &error)) << error;
    EXPECT_EQ(q.width, 320);
    EXPECT_EQ(q.height, 200);
    EXPECT_EQ(q.image, p.image);
    EXPECT_EQ(q.rate.timeScale, 24000u);
    EXPECT_EQ(q.rate.frameDuration, 1001);
    // 2.5 is exact in binary floating point, so an exact comparison is sound here.
    EXPECT_EQ(q.duration, 2.5);
    ASSERT_EQ(q.params.size(), 2u);
    EXPECT_EQ(q.params[0].name, "Playback Mode...");
    EXPECT_EQ(q.params[0].value, 4);
    ASSERT_EQ(q.params[1].keyframes.size(), 2u);
    EXPECT_EQ(q.params[1].keyframes[1].time, 1.5);
    EXPECT_EQ(q.params[1].keyframes[1].value, 2.25);
    EXPECT_TRUE(q.hasSequenceData);
    EXPECT_EQ(q.sequenceData, p.sequenceData);
}

// Members the loader does not know must keep their values and come after the known ones in their
// file order, while params and sequenceData are written even though the input lacked them.
TEST_F(ProjectFile, MembersThisHostDoesNotKnowAreWrittenBackInTheirOrder) {
    Write(R"({"vvhostProject": 1, "note": "client cut, v3", "layer": {"width": 4, "height": 2, "color": "FFFFFFFF"},
        "frameRate": {"timeScale": 30, "frameDuration": 1}, "duration": 1, "zeta": [1, {"a": null}], "alpha": 2.5})");
    vvhost::Project p;
    std::string error;
    ASSERT_TRUE(vvhost::LoadProject(path, &p, &error)) << error;
    ASSERT_TRUE(vvhost::SaveProject(path, p, &error)) << error;
    std::ifstream f(path, std::ios::binary);
    // ordered_json keeps members in file order, which the key comparison depends on; plain json
    // would sort them.
    const nlohmann::ordered_json saved = nlohmann::ordered_json::parse(f);
    EXPECT_EQ(saved["note"], "client cut, v3");
    EXPECT_EQ(saved["zeta"].dump(), R"([1,{"a":null}])");
    EXPECT_EQ(saved["alpha"], 2.5);
    std::vector<std::string> keys;
    for (const auto& member : saved.items()) keys.push_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"vvhostProject", "layer", "frameRate", "duration", "params",
                                              "sequenceData", "note", "zeta", "alpha"}));
}

// Every case must fail, name the member at fault together with the file's path, and leave the
// target Project as it was.
TEST_F(ProjectFile, DamagedFilesAreRefusedNamingWhatIsWrong) {
    const std::string good_layer = R"("layer": {"width": 8, "height": 8, "color": "FFFFFFFF"})";
    const std::string good_rate = R"("frameRate": {"timeScale": 30, "frameDuration": 1}, "duration": 1)";
    auto project = [&](const std::string& middle) { return "{\"vvhostProject\": 1, " + middle + "}"; };
    struct Case {
        std::string text, mention;
    } const cases[] = {
        {"{\"vvhostProject\": 1, \"layer\": ", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "(top)"},
        {"{\"vvhostProject\": 2, " + good_layer + ", " + good_rate + "}", "vvhostProject"},
        {project(good_rate), "\"layer\" is missing"},
        {project(R"("layer": {"width": 0, "height": 8, "color": "FFFFFFFF"}, )" + good_rate), "layer.width"},
        {project(R"("layer": {"width": 8, "height": 8.5, "color": "FFFFFFFF"}, )" + good_rate), "layer.height"},
        {project(R"("layer": {"width": 8, "height": 8}, )" + good_rate), "either \"image\" or \"color\""},
        {project(R"("layer": {"width": 8, "height": 8, "color": "red"}, )" + good_rate), "layer.color"},
        {project(good_layer + R"(, "frameRate": {"timeScale": 30, "frameDuration": 0}, "duration": 1)"),
         "frameRate.frameDuration"},
        {project(good_layer + R"(, "frameRate": {"timeScale": 30, "frameDuration": 1}, "duration": -1)"), "duration"},
        {project(good_layer + ", " + good_rate + R"(, "params": {"Level": {"value": "high"}})"), "params.Level.value"},
        {project(good_layer + ", " + good_rate +
                 R"(, "params": {"Level": {"value": 1, "keyframes": [{"time": 2, "value": 1}, {"time": 1, "value": 0}]}})"),
         "params.Level.keyframes[1].time"},
        {project(good_layer + ", " + good_rate + R"(, "sequenceData": "%%%")"), "sequenceData"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        vvhost::Project p;
        // 77 marks the target, so any write by a failed load shows up in the check below.
        p.width = 77;
        std::string error;
        EXPECT_FALSE(vvhost::LoadProject(path, &p, &error)) << c.text;
        EXPECT_NE(error.find(c.mention), std::string::npos) << c.text << "\n-> " << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(p.width, 77);  // left as it was
    }
    // The smallest valid file, with no sequenceData, loads and sets hasSequenceData false.
    Write(project(good_layer + ", " + good_rate));
    vvhost::Project p;
    std::string error;
    EXPECT_TRUE(vvhost::LoadProject(path, &p, &error)) << error;
    EXPECT_FALSE(p.hasSequenceData);
}

TEST_F(ProjectFile, AMissingFileSaysSo) {
    vvhost::Project p;
    std::string error;
    EXPECT_FALSE(vvhost::LoadProject("no_such_project.json", &p, &error));
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

}  // namespace
