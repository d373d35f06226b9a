/*
 * Runs scripts/check-layers.sh with bash, once over the repository's own sources and once per case
 * over a small tree written into a temporary folder. Each run is judged by its exit code and
 * output. A downward or peer include passes with exit 0. An upward include, a core room picking a
 * platform backend, any include of ui, or a file outside a known room fails with exit 1 and a line
 * that names the file, the line and the room.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/TemporaryFolder.h"

namespace fadewell::test {
namespace {

// Built from FADEWELL_SOURCE_DIR, so the script is found whatever the working directory is.
const std::string script = std::string(FADEWELL_SOURCE_DIR) + "/scripts/check-layers.sh";

// A source tree of one or two files, each a list of include lines.
struct SourceFile {
    std::string path;
    std::string text;
};

// Writes each file, creating its folders, then passes the tree's root as the script's only
// argument so that only that tree is checked.
ChildProcess::Finished checkTree(const TemporaryFolder& root,
                                 const std::vector<SourceFile>& files) {
    for (const auto& file : files) {
        const auto path = root.path() / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << file.text;
    }
    return ChildProcess::run("/bin/bash", {script, root.path().string()});
}

TEST(CheckLayers, TheRepositorysSourcesPass) {
    // With no tree argument, the script checks the repository's own sources.
    const auto result = ChildProcess::run("/bin/bash", {script});
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct IncludeCase {
    const char* name;
    std::vector<SourceFile> files;
    bool passes;
    const char* reported;  // part of the failure line
};

TEST(CheckLayers, RefusesEveryUpwardIncludeAndAcceptsDownwardOnes) {
    const std::vector<IncludeCase> cases{
        {"model includes settings (down)",
         {{"model/A.h", "#include \"settings/SettingsStore.h\"\n"}},
         true,
         ""},
        {"model includes app (up)",
         {{"model/A.h", "#pragma once\n#include \"support/Log.h\"\n#include \"app/Controls.h\"\n"}},
         false,
         "model/A.h:3: room 'model' includes \"app/Controls.h\""},
        {"settings includes model (up)",
         {{"settings/B.cpp", "  #  include \"model/VolumeIncrement.h\"\n"}},
         false,
         "settings/B.cpp:1"},
        {"actions includes triggers (up)",
         {{"actions/C.h", "#include \"triggers/SystemKeys.h\"\n"}},
         false,
         "room 'actions'"},
        {"plugins and update are peers",
         {{"plugins/D.h", "#include \"update/HttpClient.h\"\n"}},
         true,
         ""},
        {"a core room picks a backend",
         {{"triggers/E.cpp", "#include \"platform/linux/X11HotKeyService.h\"\n"}},
         false,
         "room 'triggers'"},
        {"a backend implements a core seam",
         {{"platform/linux/F.h", "#include \"audio_devices/AudioSystem.h\"\n"}},
         true,
         ""},
        {"a backend reaches into the application",
         {{"platform/linux/G.h", "#include \"app/Controls.h\"\n"}},
         false,
         "room 'platform'"},
        {"the application picks a backend",
         {{"app/H.cpp", "#include \"platform/linux/PulseAudioSystem.h\"\n"}},
         true,
         ""},
        {"the GUI uses everything below it",
         {{"ui/I.cpp", "#include \"app/Controls.h\"\n"}},
         true,
         ""},
        {"nothing includes the GUI",
         {{"app/J.cpp", "#include \"ui/Popover.h\"\n"}},
         false,
         "\"ui/Popover.h\""},
        {"a folder that is no room", {{"gui/K.h", "\n"}}, false, "gui/K.h: not in a known room"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one case's files out of the next tree.
        TemporaryFolder root;
        const auto result = checkTree(root, c.files);
        EXPECT_EQ(result.exitCode, c.passes ? 0 : 1) << result.output;
        // For passing cases the reported text is empty, which find always matches, so only the
        // exit code is checked.
        EXPECT_NE(result.output.find(c.reported), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace fadewell::test
