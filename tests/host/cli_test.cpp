// vvhost as a user runs it: each test starts the program and reads what it
// printed, the files it wrote, and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/effect_session.h"
#include "host/host_platform.h"
#include "host/image.h"
#include "tests/host/drawing_fixture.h"
#include "tests/host/cli_support.h"
#include "tests/host/run_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace cli;

using Vvhost = VvhostTest;

// ---- the command line itself ------------------------------------------------------------

TEST_F(Vvhost, HelpUnknownCommandsAndOptions) {
    // With --help the usage goes to standard output with exit 0, and the loop below checks that
    // each command and the --without-suite option is named in it.
    ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: vvhost COMMAND"), std::string::npos) << help.out;
    for (const char* command : {"describe", "new PROJECT", "set PROJECT", "import-drawing", "export-drawing",
                                "duplicate PROJECT", "render PROJECT", "--without-suite"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;

    // Each bad command line must exit 2 and name its fault on standard error; an empty argument
    // list counts as bad too and is answered with the usage.
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    } const cases[] = {{{"frobnicate"}, "unknown command \"frobnicate\""},
                       {{"describe", "--colour", "red"}, "unknown option --colour"},
                       {{"render", "p.json", "--frames"}, "--frames needs a value"},
                       // --time is render's; set takes --at, and must not take this as a set without it.
                       {{"set", "p.json", "Playback Speed=5", "--time", "1"}, "set takes no --time"},
                       {{"stack", "o.png", "a.png", "--module", "m.so"}, "stack takes no --module"},
                       {{}, "usage: vvhost"}};
    for (const Case& c : cases) {
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << Describe(r);
    }
}

TEST_F(Vvhost, ModulesThatCannotBeUsedAreRefusedClearly) {
    // A file with the module's extension but text inside, so loading it, not finding it, is what
    // fails.
    std::ofstream(At("not_a_module.aex")) << "this is a text file, not a module\n";
    struct Case {
        std::string module, mention;
    } const cases[] = {{At("missing.aex"), "no module at"},
                       {At("not_a_module.aex"), "is not a loadable module"},
                       {Beside(NO_ENTRY_MODULE_FILE), "has no entry point \"main\""}};
    // Each refusal exits 1, names the module's file name whatever folder it sits in, and prints
    // nothing on standard output.
    for (const Case& c : cases) {
        ProcessResult r = Run({"describe", "--module", c.module});
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << Describe(r);
        EXPECT_NE(r.err.find(fs::u8path(c.module).filename().u8string()), std::string::npos) << Describe(r);
        EXPECT_EQ(r.out, "");
    }
}

// ---- describe ------------------------------------------------------------------------------

TEST_F(Vvhost, DescribeTellsWhoTheEffectIsAndItsParameters) {
    // Without --module vvhost describes the real effect; the lines below are matched as
    // substrings, so their spacing and trailing newlines are part of the check.
    ProcessResult r = Run({"describe"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    for (const char* line : {"  name         VA Voriv\n", "  category     Brimvale\n", "  match name   qvx Basic Paint\n",
                             "  version      1.1.0 (558592", "  out-flags    0x8035 ", "parameters     14 registered",
                             "\"Playback Mode...\"       popup         flags 0x40  default 5 (Current Frame)  6 choices",
                             "\"Composite Paint...\"     popup         flags 0x0  default 2 (In Original)  14 choices",
                             "        14 Under Original Alpha Only\n",
                             "\"Playback Speed\"         fixed slider  flags 0x20  default 1.00  valid -100.00 to 100.00  "
                             "slider 0.20 to 5.00  precision 2"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    // Global set-up announced the same version and flags.
    size_t global = r.out.find("global set-up\n");
    ASSERT_NE(global, std::string::npos);
    // The first version line after the global set-up header must be the full 1.1.0 (558592) line,
    // so set-up reported no other version before it.
    EXPECT_EQ(r.out.find("  version      1.1.0 (558592)\n", global), r.out.find("  version", global));
    EXPECT_NE(r.out.find("  out-flags    0x8035", global), std::string::npos);
}

TEST_F(Vvhost, DescribeAsJson) {
    ProcessResult r = Run({"describe", "--json"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json j = json::parse(r.out);
    const json& pl = j["propertyList"];
    EXPECT_EQ(pl["kind"], "eFKT");
    EXPECT_EQ(pl["name"], "VA Voriv");
    EXPECT_EQ(pl["category"], "Brimvale");
    EXPECT_EQ(pl["matchName"], "qvx Basic Paint");
    EXPECT_EQ(pl["entryPoint"], "main");
    // The version is checked both packed and as text; the packed number is only compared here,
    // never taken apart.
    EXPECT_EQ(pl["version"]["packed"], 558592);
    EXPECT_EQ(pl["version"]["text"], "1.1.0");
    EXPECT_EQ(pl["specVersion"]["major"], 12);
    EXPECT_EQ(pl["specVersion"]["minor"], 1);
    EXPECT_EQ(pl["outFlags"], 0x8035);
    EXPECT_EQ(j["globalSetup"]["version"]["packed"], 558592);
    EXPECT_EQ(j["globalSetup"]["version"]["text"], "1.1.0");
    EXPECT_EQ(j["globalSetup"]["version"]["stage"], "release");
    EXPECT_EQ(j["globalSetup"]["outFlags"], 0x8035);
    EXPECT_EQ(j["numParams"], 14);

    const json& params = j["params"];
    // Fourteen entries: the layer input at index 0, whose id is not checked, then thirteen
    // registered parameters.
    ASSERT_EQ(params.size(), 14u);
    EXPECT_EQ(params[0]["type"], "layer");
    std::vector<int> ids;
    for (size_t i = 1; i < params.size(); ++i) ids.push_back(params[i]["id"].get<int>());
    // Ids come in registration order, not sorted: 5 is registered last and no parameter has id 4,
    // so an entry's index and its id differ.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 5}));
    EXPECT_EQ(params[2]["name"], "Playback Mode...");
    EXPECT_EQ(params[2]["default"], 5);
    EXPECT_EQ(params[2]["choices"].size(), 6u);
    EXPECT_EQ(params[3]["validRange"], json({-100.0, 100.0}));
    // 13107 / 65536 is about 0.19999, which the text form rounds to 0.20; the fixed form keeps the
    // raw values, where 65536 stands for 1.0 and 327680 / 65536 is 5.0.
    EXPECT_EQ(params[3]["sliderRange"], json({13107 / 65536.0, 5.0}));  // 0.2 as the module stores it
    EXPECT_EQ(params[3]["fixed"]["sliderRange"], json({13107, 327680}));
    EXPECT_EQ(params[3]["precision"], 2);
    EXPECT_EQ(params[5]["label"], "Enable Wiggling");
    EXPECT_EQ(params[13]["name"], "Composite Paint...");
    EXPECT_EQ(params[13]["default"], 2);
    // Choices are numbered from 1, so the default 2 is In Original; the (- entries at 3, 6, 9 and
    // 12 are separators that set refuses.
    EXPECT_EQ(params[13]["choices"],
              json({"Only", "In Original", "(-", "Over Original", "Under Original", "(-", "Track Original Matte",
                    "Track Original Matte Visible", "(-", "As Matte", "As Inverse Matte", "(-",
                    "In Original Alpha Only", "Under Original Alpha Only"}));
}

// ---- projects -----------------------------------------------------------------------------------

TEST_F(Vvhost, NewProjectsHoldTheRateTheDefaultsAndAnEmptyDrawing) {
    ProcessResult r = Run({"new", At("p.json"), "--size", "64x48", "--fps", "29.97", "--duration", "3",
                           "--color", "336699FF"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    json p = ReadJson(At("p.json"));
    EXPECT_EQ(p["layer"]["width"], 64);
    EXPECT_EQ(p["layer"]["color"], "336699FF");
    // 29.97 fps is kept exactly as 30000 units a second with frames of 1001 units each, since
    // 30000 / 1001 is 29.97002.
    EXPECT_EQ(p["frameRate"]["timeScale"], 30000);
    EXPECT_EQ(p["frameRate"]["frameDuration"], 1001);
    // New stores each parameter's default, so these three values come from the module, not from
    // the command line.
    EXPECT_EQ(p["params"]["Playback Mode..."]["value"], 5);
    EXPECT_EQ(p["params"]["Composite Paint..."]["value"], 2);
    EXPECT_EQ(p["params"]["Individual Stroke Seeds"]["value"], 1);
    std::vector<uint8_t> drawing;
    ASSERT_TRUE(vvhost::Base64Decode(p["sequenceData"].get<std::string>(), &drawing));
    EXPECT_EQ(drawing.size(), 216u);  // the module's empty drawing

    // An existing file is not replaced by accident.
    std::vector<uint8_t> before = ReadBytes(At("p.json"));
    // A second new on the same path fails with 1 even with different settings, and the file's
    // bytes must not change.
    r = Run({"new", At("p.json"), "--size", "8x8", "--fps", "24", "--duration", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("exists"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(At("p.json")), before);
}

// What no later command could open is not made: a layer image beyond the
// 30000-pixel side, or frames whose times leave 32 bits (3 frames of 800
// million units each); a missing folder is named as such.
TEST_F(Vvhost, NewMakesOnlyProjectsThatCanBeOpened) {
    std::string error;
    // One pixel wider than the 30000 limit, saved as the layer image for the first case.
    ASSERT_TRUE(vvhost::SavePng(At("wide.png"), vvhost::SolidImage(30001, 1, 0xFFFFFFFF), &error)) << error;
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    } const cases[] = {
        {{"new", At("a.json"), "--layer", At("wide.png"), "--fps", "24", "--duration", "1"}, "30001x1"},
        {{"new", At("a.json"), "--size", "8x8", "--fps", "800000000/800000000", "--duration", "2.55"}, "duration"},
        {{"new", At("nodir/a.json"), "--size", "8x8", "--fps", "24", "--duration", "1"}, "there is no folder"},
    };
    // Each case fails with 1 before writing anything, so all of them share the name a.json and it
    // must still be absent afterwards.
    for (const Case& c : cases) {
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << Describe(r);
    }
    EXPECT_FALSE(fs::exists(At("a.json")));
}

// The library copies and prints JSON recursively: nesting this deep would
// overflow the stack.
TEST_F(Vvhost, DeeplyNestedJsonIsRefusedNotFollowed) {
    std::string p = NewProject();
    std::vector<uint8_t> text = ReadBytes(p);
    // A hundred thousand opening brackets and as many closing ones make valid JSON, but far deeper
    // than the 256 levels vvhost accepts.
    const std::string notes = "\"notes\": " + std::string(100000, '[') + std::string(100000, ']') + ", ";
    // Inserted just after the file's first byte, so the notes come before the project's own
    // fields.
    text.insert(text.begin() + 1, notes.begin(), notes.end());
    WriteBytes(p, text);
    ProcessResult r = Run({"set", p, "Playback Speed=2"});
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("nests deeper than 256 levels"), std::string::npos) << Describe(r);
    // The refusal leaves the file exactly as written, deep notes included.
    EXPECT_EQ(ReadBytes(p), text);
}

TEST_F(Vvhost, SetTakesValuesKeyframesAndRefusesWhatDoesNotFit) {
    std::string p = NewProject();
    struct Step {
        std::vector<std::string> args;
        int exit;
    } const steps[] = {
        {{"set", p, "Playback Mode=Animate Strokes", "Enable Wiggling=on"}, 0},
        {{"set", p, "Composite Paint...=10"}, 0},
        {{"set", p, "Playback Speed=2.5", "--at", "1"}, 0},
        {{"set", p, "Playback Speed=0.5", "--at", "0.25"}, 0},
        {{"set", p, "Playback Speed=4", "--at", "1"}, 0},  // replaces the key at 1 s
        {{"set", p, "Wiggles/sec=12"}, 0},
    };
    // ASSERT stops at the first step that fails, so no later step runs on a project in an
    // unexpected state.
    for (const Step& s : steps) {
        ProcessResult r = Run(s.args);
        ASSERT_EQ(r.exitCode, s.exit) << Describe(r);
    }
    json j = ReadJson(p);
    // Animate Strokes is choice 4; the name was given without the trailing dots, yet the value is
    // stored under Playback Mode....
    EXPECT_EQ(j["params"]["Playback Mode..."]["value"], 4);
    // The word on is stored as 1.
    EXPECT_EQ(j["params"]["Enable Wiggling"]["value"], 1);
    EXPECT_EQ(j["params"]["Composite Paint..."]["value"], 10);
    // Keys are kept in time order although 0.25 was set after 1, and the later 4 took the place of
    // the 2.5 at 1 s rather than adding a second key there.
    EXPECT_EQ(j["params"]["Playback Speed"]["keyframes"],
              json::parse(R"([{"time": 0.25, "value": 0.5}, {"time": 1, "value": 4}])"));
    EXPECT_EQ(j["params"]["Wiggles/sec"]["value"], 12);

    // Refusals leave the file as it was.
    std::vector<uint8_t> before = ReadBytes(p);
    struct Refusal {
        std::vector<std::string> args;
        const char* mention;
    } const refusals[] = {
        {{"set", p, "Brush Size=3"}, "no parameter \"Brush Size\""},
        {{"set", p, "Playback Speed=101"}, "must be from -100 to 100"},
        {{"set", p, "Playback Mode...=Backwards"}, "has no choice \"Backwards\""},
        {{"set", p, "Composite Paint...=6"}, "separator"},
        {{"set", p, "Enable Wiggling=maybe"}, "not a value"},
        {{"set", p, "Wiggle Control=1"}, "no parameter"},
        {{"set", p, "Playback Speed=1", "--at", "-1"}, "--at"},
    };
    // Each refusal must leave the bytes equal to the snapshot taken before the first refusal, so
    // none of them may save partway.
    for (const Refusal& f : refusals) {
        ProcessResult r = Run(f.args);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);  // a bad command line
        EXPECT_NE(r.err.find(f.mention), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(p), before) << f.mention;
    }

    // Without --at the parameter is constant again.
    ProcessResult r = Run({"set", p, "Playback Speed=1.5"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    j = ReadJson(p);
    // Both fields are checked: value holds 1.5 and the keyframes key is removed, not left as an
    // empty list.
    EXPECT_EQ(j["params"]["Playback Speed"]["value"], 1.5);
    EXPECT_FALSE(j["params"]["Playback Speed"].contains("keyframes"));
}

TEST_F(Vvhost, ADamagedProjectIsLeftUntouchedWithAClearError) {
    std::string p = NewProject();
    std::vector<uint8_t> good = ReadBytes(p);
    // Cutting the file at half its length leaves JSON that cannot parse, wherever the midpoint
    // falls.
    std::vector<uint8_t> damaged(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    WriteBytes(p, damaged);
    // Every command that opens a project fails with the same message before doing anything;
    // import-drawing is even handed the project itself as the drawing, which is never reached.
    for (std::vector<std::string> args : {std::vector<std::string>{"set", p, "Playback Speed=2"},
                                          {"import-drawing", p, At("p.json")},
                                          {"export-drawing", p, At("out.bin")},
                                          {"render", p, "--frames", "0", "--out", At("f.png")}}) {
        ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find("p.json is not a project: not valid JSON"), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(p), damaged) << args[0];
    }
    // export-drawing must not create its output before it finds the project bad.
    EXPECT_FALSE(fs::exists(At("out.bin")));
    // A well-formed file with a wrong field names the field.
    std::ofstream(p, std::ios::binary) << R"({"vvhostProject": 1, "layer": {"width": -4, "height": 8, "color": "FFFFFFFF"},
        "frameRate": {"timeScale": 30, "frameDuration": 1}, "duration": 1})";
    // A width of -4 parses as JSON but fails the range check, and the message names the field by
    // its dotted path.
    ProcessResult r = Run({"set", p, "Playback Speed=2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\"layer.width\" must be a whole number from 1 to 30000"), std::string::npos) << r.err;
    // The duration fits 32-bit time units, but its last whole frame ends past them.
    std::ofstream(p, std::ios::binary) << R"({"vvhostProject": 1, "layer": {"width": 4, "height": 4, "color": "FFFFFFFF"},
        "frameRate": {"timeScale": 1000000000, "frameDuration": 2}, "duration": 2.147483647})";
    // With 2-unit frames, the frame starting at 2,147,483,646 units ends at 2,147,483,648, one
    // past the largest signed 32-bit value, 2,147,483,647.
    r = Run({"render", p, "--frames", "0", "--no-output"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\"duration\" must be above 0 and fit the time scale"), std::string::npos) << r.err;
}

TEST_F(Vvhost, ADrawingTheModuleWroteExportsAsItWasImported) {
    // The fixture drawing is compared with the module's first export by content, not by bytes.
    const std::vector<uint8_t> fixture = MakeFlatDrawing();
    WriteBytes(At("fixture.bin"), fixture);
    std::string p = NewProject();
    ProcessResult r = Run({"import-drawing", p, At("fixture.bin")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    r = Run({"export-drawing", p, At("first.bin")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    std::vector<uint8_t> first = ReadBytes(At("first.bin"));
    // The module kept every stroke, sample and setting of the drawing.
    EXPECT_EQ(vvhost::CompareFlattenedDrawings(fixture, first), "");

    // What the module wrote comes back byte for byte.
    std::string q = NewProject("q.json");
    // A second project imports the module's own output, so the byte comparison below checks that a
    // round trip through the module is stable.
    r = Run({"import-drawing", q, At("first.bin")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    r = Run({"export-drawing", q, At("second.bin")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(ReadBytes(At("second.bin")), first);

    // Saving the project (here by set) keeps the drawing too.
    r = Run({"set", q, "Playback Mode...=1"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    r = Run({"export-drawing", q, At("third.bin")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_EQ(ReadBytes(At("third.bin")), first);
}

TEST_F(Vvhost, DrawingsTheModuleCannotReadAreNotImported) {
    std::string p = NewProject();
    std::vector<uint8_t> before = ReadBytes(p);
    // The drawing built with the argument 261, which the module rejects with its own message that
    // carries its name.
    std::vector<uint8_t> old_version = MakeFlatDrawing(261);
    // 100 bytes, too short to be a flattened drawing.
    std::vector<uint8_t> short_block(100, 1);
    WriteBytes(At("old.bin"), old_version);
    WriteBytes(At("short.bin"), short_block);
    struct Case {
        std::string file, mention;
    } const cases[] = {{At("old.bin"), "Can not convert old drawing. : (VA Voriv)"},
                       {At("short.bin"), "not a flattened drawing"},
                       {At("missing.bin"), "missing.bin"}};
    // A missing file fails with its name in the error, and in all three cases the project's bytes
    // stay the same.
    for (const Case& c : cases) {
        ProcessResult r = Run({"import-drawing", p, c.file});
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(p), before) << c.file;
    }
}

// A project whose drawing the module refuses would otherwise be rendered,
// exported or saved as the empty drawing the module starts instead.
TEST_F(Vvhost, AProjectWhoseDrawingTheModuleRefusesIsNotUsedOrSaved) {
    std::string p = NewProject();
    WriteBytes(At("old.bin"), MakeFlatDrawing(261));
    // --force makes import keep a drawing the module refused, giving a project that every later
    // command below must reject.
    ASSERT_EQ(Run({"import-drawing", p, At("old.bin"), "--force"}).exitCode, 0);
    const std::vector<uint8_t> before = ReadBytes(p);
    // Set, render, export and duplicate must each exit 1 with the module's message and say that
    // the project is unchanged.
    for (std::vector<std::string> args : {std::vector<std::string>{"set", p, "Playback Speed=2"},
                                          {"render", p, "--frames", "0", "--out", At("f.png")},
                                          {"export-drawing", p, At("out.bin")},
                                          {"duplicate", p}}) {
        ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find("Can not convert old drawing. : (VA Voriv)"), std::string::npos) << Describe(r);
        EXPECT_NE(r.err.find("the project is unchanged"), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(p), before) << args[0];
    }
    EXPECT_FALSE(fs::exists(At("f.png")));
    EXPECT_FALSE(fs::exists(At("out.bin")));
    // Asked for, the module's empty drawing is what is saved.
    ProcessResult r = Run({"set", p, "Playback Speed=2", "--force"});
    // With --force the set goes through and saves the module's empty drawing, so the bytes now
    // differ from the snapshot.
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(ReadBytes(p), before);
}

TEST_F(Vvhost, OutputsNeverReplaceTheProjectOrItsLayer) {
    std::string error;
    // An 8x6 layer image that the project will name, so that outputs can be aimed at it.
    ASSERT_TRUE(vvhost::SavePng(At("layer.png"), vvhost::SolidImage(8, 6, 0x336699FF), &error)) << error;
    ProcessResult r = Run({"new", At("p.json"), "--layer", At("layer.png"), "--fps", "10", "--duration", "1"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const std::string p = At("p.json");
    const std::vector<uint8_t> project = ReadBytes(p), layer = ReadBytes(At("layer.png"));
    // The contact sheet case spells the layer's path as ./layer.png, so the check must recognise a
    // different spelling of the same file.
    struct Case {
        std::vector<std::string> args;
        const char* mention;
    } const cases[] = {
        {{"render", p, "--time", "0", "--out", p}, "is the project's own file"},
        {{"render", p, "--frames", "0-1", "--out", At("f_#.png"), "--contact-sheet", At("./layer.png")},
         "is the project's layer image"},
        {{"export-drawing", p, p}, "is the project's own file"},
    };
    // Every refusal exits 1, and both the project and the layer image keep their bytes.
    for (const Case& c : cases) {
        r = Run(c.args);
        EXPECT_EQ(r.exitCode, 1) << Describe(r);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << Describe(r);
        EXPECT_EQ(ReadBytes(p), project);
        EXPECT_EQ(ReadBytes(At("layer.png")), layer);
    }
    EXPECT_FALSE(fs::exists(At("f_0.png"))) << "refused before any frame";
}

TEST_F(Vvhost, DuplicateComparesTheTwoInstances) {
    WriteBytes(At("fixture.bin"), MakeFlatDrawing());
    std::string p = NewProject();
    ASSERT_EQ(Run({"import-drawing", p, At("fixture.bin")}).exitCode, 0);
    ProcessResult r = Run({"duplicate", p});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    // Both instances of the real effect hold the same 432 bytes once the fixture is imported, so
    // the command exits 0.
    EXPECT_NE(r.out.find("the same 432 bytes"), std::string::npos) << r.out;

    // The probe effect counts resetups in its data, so its copy differs.
    std::string probe = Beside(PROBE_MODULE_FILE);
    // The probe's project needs --module on new and on duplicate alike; without it vvhost loads
    // the real effect.
    ASSERT_EQ(Run({"new", At("probe.json"), "--size", "4x4", "--fps", "10", "--duration", "1", "--module", probe}).exitCode, 0);
    r = Run({"duplicate", At("probe.json"), "--module", probe});
    // A copy that differs fails the command with 1.
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("differs"), std::string::npos) << Describe(r);
}

TEST_F(Vvhost, AWithdrawnSuiteIsReportedAndTheValueStillSet) {
    std::string p = NewProject();
    // Withdrawing the suite makes the module report that it could not acquire it, yet set still
    // exits 0 and stores the value.
    ProcessResult r = Run({"set", p, "Playback Mode...=4", "--without-suite", "PF Param Utils Suite"});
    EXPECT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.err.find("Failed to acquire suite."), std::string::npos) << Describe(r);
    EXPECT_EQ(ReadJson(p)["params"]["Playback Mode..."]["value"], 4);
    // Without the option the same kind of command prints no failure, so the message came only from
    // the withdrawal.
    r = Run({"set", p, "Playback Mode...=3"});
    EXPECT_EQ(r.err.find("Failed"), std::string::npos) << Describe(r);
    // A misspelt suite would withdraw nothing.
    const std::vector<uint8_t> before = ReadBytes(p);
    // The misspelt name exits 1, and the error lists the suites on offer, the right name among
    // them.
    r = Run({"set", p, "Playback Mode...=2", "--without-suite", "PF Param Util Suite"});
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("the host offers no suite \"PF Param Util Suite\"; it offers "), std::string::npos)
        << Describe(r);
    EXPECT_NE(r.err.find("\"PF Param Utils Suite\""), std::string::npos) << Describe(r);
    EXPECT_EQ(ReadBytes(p), before);
}

// ---- rendering, through the probe effect -------------------------------------------------

class ProbeProject : public Vvhost {
protected:
    // Each probe test starts from a fresh 7x5 project at 10 fps for 2 s, that is 20 frames, in
    // colour 11223344, made with the probe module.
    void SetUp() override {
        Vvhost::SetUp();
        probe = Beside(PROBE_MODULE_FILE);
        project = At("probe.json");
        ProcessResult r = Run({"new", project, "--size", "7x5", "--fps", "10", "--duration", "2", "--color", "11223344",
                               "--module", probe});
        ASSERT_EQ(r.exitCode, 0) << Describe(r);
    }
    // Appends --module so that every command uses the probe; Run alone would load the real effect.
    ProcessResult Probe(std::vector<std::string> args) {
        args.push_back("--module");
        args.push_back(probe);
        return Run(args);
    }
    // A failed load counts as a test failure through EXPECT, and the test goes on with whatever
    // image the loader left.
    vvhost::Image Frame(const std::string& file) {
        vvhost::Image img;
        std::string error;
        EXPECT_TRUE(vvhost::LoadImageFile(At(file), &img, &error)) << error;
        return img;
    }
    std::string probe, project;
};

TEST_F(ProbeProject, KeyframedValuesReachEachFrameAtItsTime) {
    // Two Level keys fall at frames 5 and 10 at 10 fps, and two Shade keys at 0 and 0.7 s, set out
    // of time order.
    ASSERT_EQ(Probe({"set", project, "Level=20", "--at", "0.5"}).exitCode, 0);
    ASSERT_EQ(Probe({"set", project, "Level=80", "--at", "1"}).exitCode, 0);
    ASSERT_EQ(Probe({"set", project, "Shade...=Dark", "--at", "0.7"}).exitCode, 0);
    ASSERT_EQ(Probe({"set", project, "Shade...=Light", "--at", "0"}).exitCode, 0);
    // #### is filled with the zero-padded frame number, and the test does not create the out
    // folder itself.
    ProcessResult r = Probe({"render", project, "--frames", "0-19", "--out", At("out/f_####.png")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    // Level: 20 until 0.5 s, then up by 12 a frame to 80 at 1 s, then 80.
    // Shade: Light (1) until 0.7 s, Dark (4) from then.
    const int level[20] = {20, 20, 20, 20, 20, 20, 32, 44, 56, 68, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80};
    // Frame 6 is 0.6 s, a fifth of the way from 0.5 to 1 s, so its Level is 20 + 60 / 5 = 32; the
    // popup Shade holds its value, with green 10 through frame 6 and 40 from frame 7 at 0.7 s.
    for (int f = 0; f < 20; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "out/f_%04d.png", f);
        vvhost::Image img = Frame(name);
        ASSERT_EQ(img.width, 7) << name;
        ASSERT_EQ(img.height, 5) << name;
        // The far corner is checked: red carries Level and green carries Shade.
        const uint8_t* px = img.At(6, 4);
        EXPECT_EQ(px[0], level[f]) << name;
        EXPECT_EQ(px[1], f < 7 ? 10 : 40) << name;
        EXPECT_EQ(px[2], 0x33) << name;  // the layer's blue and alpha came through
        EXPECT_EQ(px[3], 0x44) << name;
    }
}

// A time names the frame it falls in, even in the last one; a frame listed
// twice is rendered once; a wide %d pattern keeps every frame's number.
TEST_F(ProbeProject, FramesByTimeAndListAreNamedOnceInAnyPatternWidth) {
    // 1.99 s at 10 fps is 19.9 frames, inside the last frame 19, so the file is written with two
    // digits as t_19.
    ProcessResult r = Probe({"render", project, "--time", "1.99", "--out", At("t_##.png")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_TRUE(fs::exists(At("t_19.png")));

    // 1,1,0-1 names frame 1 three times and frame 0 once, and each is still written only once.
    r = Probe({"render", project, "--frames", "1,1,0-1", "--out", At("d_%40d.png")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("frames: 2 written"), std::string::npos) << r.out;
    // %40d pads to 40 characters, so a one-digit number follows 39 spaces.
    for (const char* frame : {"0", "1"})
        EXPECT_TRUE(fs::exists(At("d_" + std::string(39, ' ') + frame + ".png"))) << frame;
}

TEST_F(ProbeProject, DownsampledTimedAndOverriddenRenders) {
    // Downsampling by 2 turns 7x5 into 4x3, rounding the odd sides up, and --set forces Level to 7
    // for this render.
    ProcessResult r = Probe({"render", project, "--time", "1.5", "--downsample", "2", "--set", "Level=7",
                             "--out", At("one.png"), "--contact-sheet", At("sheet.png")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    vvhost::Image img = Frame("one.png");
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.At(0, 0)[0], 7);
    EXPECT_TRUE(fs::exists(At("sheet.png")));
    EXPECT_NE(r.out.find("sheet.png"), std::string::npos);
    EXPECT_EQ(ReadJson(project)["params"]["Level"]["value"], 0);  // --set is for that render only

    // Only frames 1, 3, 4 and 19 may exist in the list folder, and all twenty possible names are
    // checked.
    r = Probe({"render", project, "--frames", "1,3-4,19", "--out", At("list/l_##.png")});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    for (int f = 0; f < 20; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "list/l_%02d.png", f);
        EXPECT_EQ(fs::exists(At(name)), f == 1 || f == 3 || f == 4 || f == 19) << name;
    }

    // --repeat 3 renders each frame three times and prints a median per frame, while --no-output
    // writes no image.
    r = Probe({"render", project, "--frames", "3-4", "--repeat", "3", "--no-output"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("frame 3: median "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("frame 4: median "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("of 3 render calls"), std::string::npos) << r.out;

    // Every bad frame choice exits 2: 20 is past the last frame 19, 2,1- has an open range, 4-3
    // runs backwards, 0-3 gives four frames one fixed name, 2.5 s is past the end, and the last
    // names neither frames nor a time.
    for (std::vector<std::string> bad : {std::vector<std::string>{"render", project, "--frames", "0-20", "--out", At("x_#.png")},
                                         {"render", project, "--frames", "2,1-", "--out", At("x_#.png")},
                                         {"render", project, "--frames", "4-3", "--out", At("x_#.png")},
                                         {"render", project, "--frames", "0-3", "--out", At("x.png")},
                                         {"render", project, "--time", "2.5", "--out", At("x.png")},
                                         // 2 s is frame 20 of frames 0 to 19
                                         {"render", project, "--time", "2", "--out", At("x.png")},
                                         {"render", project, "--out", At("x.png")}}) {
        r = Probe(bad);
        EXPECT_EQ(r.exitCode, 2) << Describe(r);
    }
}

TEST_F(ProbeProject, CancelStopsAfterTheCurrentCallAndErrorsFailTheRender) {
    // Two progress calls a frame: the third cancels frame 1.
    ProcessResult r = Probe({"render", project, "--frames", "0-4", "--out", At("c_##.png"), "--cancel-after", "3"});
    // 130 marks a cancelled run, apart from 1 for failures: frame 0 stays written and frame 1 is
    // never saved.
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find("cancelled after 1 of 5"), std::string::npos) << Describe(r);
    EXPECT_TRUE(fs::exists(At("c_00.png")));
    EXPECT_FALSE(fs::exists(At("c_01.png")));

    // Report Error is 1 from 0.3 s, which is frame 3, and 0 before it, so frames 0 to 2 are
    // written and frame 3 fails the whole render with 1.
    ASSERT_EQ(Probe({"set", project, "Report Error=1", "--at", "0.3"}).exitCode, 0);
    ASSERT_EQ(Probe({"set", project, "Report Error=0", "--at", "0"}).exitCode, 0);
    r = Probe({"render", project, "--frames", "0-5", "--out", At("e_##.png")});
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find("probe: asked to report an error"), std::string::npos) << Describe(r);
    EXPECT_NE(r.err.find("frame 3"), std::string::npos) << Describe(r);
    EXPECT_TRUE(fs::exists(At("e_02.png")));
    EXPECT_FALSE(fs::exists(At("e_03.png")));
}

TEST_F(ProbeProject, CtrlCFinishesTheCurrentCallAndClosesTheProject) {
    if (!InterruptSupported()) GTEST_SKIP() << "no console to send Ctrl+C through";
    // Far more work than the interrupt, sent once the first frame is done,
    // leaves time for.
    ProcessResult r = RunProcess(Beside(VVHOST_FILE),
                                 {"render", project, "--frames", "all", "--repeat", "20000", "--no-output",
                                  "--module", probe},
                                 "rendered frame");
    // 20 frames is the probe project's 2 s at 10 fps, and the error must not mention handles left
    // undisposed after the interrupt.
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find("vvhost: cancelled after "), std::string::npos) << Describe(r);
    EXPECT_NE(r.err.find(" of 20 frame(s); the project is unchanged"), std::string::npos) << Describe(r);
    EXPECT_EQ(r.err.find("never disposed"), std::string::npos) << Describe(r);

    // The effect with nothing to draw never asks for progress: the host stops between calls.
    std::string empty = NewProject();
    // NewProject makes the real effect's project at 30 fps for 2 s, hence 60 frames.
    r = RunProcess(Beside(VVHOST_FILE), {"render", empty, "--frames", "all", "--repeat", "20000", "--no-output"},
                   "rendered frame");
    EXPECT_EQ(r.exitCode, 130) << Describe(r);
    EXPECT_NE(r.err.find(" of 60 frame(s); the project is unchanged"), std::string::npos) << Describe(r);
    EXPECT_EQ(r.err.find("never disposed"), std::string::npos) << Describe(r);
}

TEST_F(ProbeProject, HandlesTheModuleNeverDisposedAreReported) {
    // A render without the leak is the baseline: exit 0 and no handle report.
    ProcessResult clean = Probe({"render", project, "--frames", "0-1", "--no-output"});
    EXPECT_EQ(clean.exitCode, 0) << Describe(clean);
    EXPECT_EQ(clean.err.find("never disposed"), std::string::npos) << Describe(clean);

    ASSERT_EQ(Probe({"set", project, "Leak a Handle=on"}).exitCode, 0);
    ProcessResult r = Probe({"render", project, "--frames", "0-1", "--no-output"});
    // Exit 3 is set apart from 1 and 2 for leaked handles; the report counts two handles and gives
    // their size as 16 bytes.
    EXPECT_EQ(r.exitCode, 3) << Describe(r);
    EXPECT_NE(r.err.find("the module never disposed 2 host handle(s)"), std::string::npos) << Describe(r);
    EXPECT_NE(r.err.find("of 16 bytes"), std::string::npos) << Describe(r);
}

TEST_F(ProbeProject, DescribeOfAModuleWithoutPropertyList) {
    // describe still succeeds for a module without a property list, says none was found, and still
    // prints the version and the parameters.
    ProcessResult r = Probe({"describe"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    EXPECT_NE(r.out.find("property list  none found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("version      2.0.0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("label \"Leak a Handle\""), std::string::npos) << r.out;
}

// ---- rendering through the effect itself ----------------------------------------------------

class EffectRender : public Vvhost {
protected:
    // 64x48 of an opaque blue-grey at 10 fps; the fixture's strokes start
    // at 0.5 s (red, Paint, upper left) and 1 s (blue, Air, right).
    std::string Project(bool with_drawing) {
        // Always e.json, so each test may call Project only once, since a second new on that path
        // would fail.
        std::string p = At("e.json");
        ProcessResult r = Run({"new", p, "--size", "64x48", "--fps", "10", "--duration", "2", "--color", "336699FF"});
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        if (with_drawing) {
            WriteBytes(At("fixture.bin"), MakeFlatDrawing());
            r = Run({"import-drawing", p, At("fixture.bin")});
            EXPECT_EQ(r.exitCode, 0) << Describe(r);
        }
        return p;
    }
    vvhost::Image Render(const std::string& project, const std::string& frame, std::vector<std::string> sets) {
        // Every render writes r.png, so a later call replaces the earlier image, and that call
        // must still exit 0.
        std::vector<std::string> args = {"render", project, "--frames", frame, "--out", At("r.png")};
        for (const std::string& s : sets) {
            args.push_back("--set");
            args.push_back(s);
        }
        ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << Describe(r);
        vvhost::Image img;
        std::string error;
        EXPECT_TRUE(vvhost::LoadImageFile(At("r.png"), &img, &error)) << error;
        return img;
    }
    // Counts the pixels whose alpha, every fourth byte from index 3, is not zero.
    static int Opaque(const vvhost::Image& img) {
        int n = 0;
        for (size_t i = 3; i < img.rgba.size(); i += 4) n += img.rgba[i] != 0;
        return n;
    }
};

TEST_F(EffectRender, WithoutStrokesTheLayerIsCopiedOrLeftOut) {
    std::string p = Project(false);
    // In Original with no strokes gives back the layer exactly, every byte of the solid 336699FF.
    vvhost::Image in_original = Render(p, "3", {"Composite Paint...=In Original"});
    ASSERT_EQ(in_original.width, 64);
    ASSERT_EQ(in_original.height, 48);
    EXPECT_EQ(in_original.rgba, vvhost::SolidImage(64, 48, 0x336699FF).rgba);
    // Only with no strokes draws nothing, so every alpha is 0.
    EXPECT_EQ(Opaque(Render(p, "3", {"Composite Paint...=Only"})), 0);
}

TEST_F(EffectRender, StrokesAppearByPlaybackModeInStraightAlpha) {
    std::string p = Project(true);
    // Before the first stroke began nothing is painted; later both are.
    EXPECT_EQ(Opaque(Render(p, "4", {"Playback Mode...=Animate Strokes", "Composite Paint...=Only"})), 0);
    // Frame 4 is 0.4 s, before the first stroke at 0.5 s; frame 19 is 1.9 s, after both strokes
    // have begun.
    vvhost::Image all = Render(p, "19", {"Playback Mode...=Animate Strokes", "Composite Paint...=Only"});
    EXPECT_GT(Opaque(all), 0);
    EXPECT_EQ(all.At(63, 47)[3], 0);   // far from both strokes
    EXPECT_GT(all.At(10, 12)[3], 0);   // on the red stroke
    // On the red stroke, red outweighs blue.
    EXPECT_GT(all.At(10, 12)[0], all.At(10, 12)[2]);
    // A soft edge of the blue Air stroke keeps its colour: not multiplied by its alpha.
    bool soft_edge = false;
    // Only the right half, where the blue stroke lies, is searched for partly transparent pixels,
    // and each one must keep the stroke's colour within 2.
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) {
            const uint8_t* px = all.At(x, y);
            if (px[3] == 0 || px[3] == 255) continue;
            soft_edge = true;
            EXPECT_NEAR(px[0], 26, 2) << x << "," << y;
            EXPECT_NEAR(px[1], 77, 2) << x << "," << y;
            EXPECT_NEAR(px[2], 230, 2) << x << "," << y;
        }
    // At least one such pixel must exist, or the loop would have checked nothing.
    EXPECT_TRUE(soft_edge);
    // In the original, the layer shows where nothing is painted.
    vvhost::Image over = Render(p, "19", {"Playback Mode...=All Strokes", "Composite Paint...=In Original"});
    const uint8_t* corner = over.At(63, 47);
    // The far corner, where nothing is painted, keeps the layer's own four bytes.
    EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0x33, 0x66, 0x99, 0xFF}));
}

}  // namespace
