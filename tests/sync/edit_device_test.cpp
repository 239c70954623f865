// The sync device of edit mode over real files in a scratch folder: saved
// sources show on the next update, broken ones keep the last good tracks,
// and key edits go into the text the build compiles.
#include "support/scratch_dir.h"

#include "edit/edit_device.h"
#include "platform/win32/win32_ext.h"
#include "sync/track_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

const std::string goodSource = "# two tracks\n"
                               "track 0_flash\n"
                               "0    0   step\n"
                               "100  1   linear   # up\n"
                               "200  0   step\n"
                               "\n"
                               "track 0_fade\n"
                               "0    1   step\n";

// dir is declared before source, and members are built in declaration order, so the folder exists
// when source is written into it.
class EditDeviceTest : public ::testing::Test {
  protected:
    EditDevice make(std::vector<std::string> sources) {
        // Every device tracks 0_flash and 0_fade, and row 1920 is the end of the music.
        return EditDevice(std::move(sources), {"0_flash", "0_fade"}, 1920);
    }
    ScratchDir dir;
    std::string source = dir.write("show.tracks", goodSource);
};

TEST_F(EditDeviceTest, ARewrittenSourceIsUsedOnTheNextFrame) {
    EditDevice device = make({source});
    // The pointer is kept so the test can show that a reload refills the same Track object instead
    // of replacing it.
    Track* flash = device.getTrack("0_flash");
    EXPECT_EQ(flash->getValue(150.0f), 0.5f);
    EXPECT_TRUE(device.lastError().empty());

    writeText(source, "track 0_flash\n0 3 step\ntrack 0_fade\n0 1 step\n");
    device.update(150.0f);
    EXPECT_EQ(flash->getValue(150.0f), 3.0f) << "the same track, refilled";
    EXPECT_EQ(device.getTrack("0_flash"), flash);

    // Saved as editors do: a new file renamed over the old one.
    writeText(dir.file("show.tracks.new"), "track 0_flash\n0 4 step\ntrack 0_fade\n0 1 step\n");
    // Renaming a new file over the old one replaces the file itself, and update still has to see
    // the new contents.
    std::filesystem::rename(dir.file("show.tracks.new"), source);
    device.update(150.0f);
    EXPECT_EQ(flash->getValue(150.0f), 4.0f);
}

TEST_F(EditDeviceTest, ABrokenSourceKeepsTheLastGoodTracksAndSaysWhereItIsBroken) {
    EditDevice device = make({source});
    Track* flash = device.getTrack("0_flash");
    Track* fade = device.getTrack("0_fade");

    // The first track changes fine, the second is broken: nothing changes.
    writeText(source, "track 0_flash\n0 9 step\ntrack 0_fade\n0 1 stepp\n");
    device.update(0.0f);
    EXPECT_EQ(flash->getValue(150.0f), 0.5f);
    EXPECT_EQ(fade->getValue(0.0f), 1.0f);
    EXPECT_THAT(device.lastError(), HasSubstr(source + ":4: unknown interpolation 'stepp'"));

    writeText(source, "track 0_flash\n0 9 step\ntrack 0_fade\n0 2 step\n");
    device.update(0.0f);
    EXPECT_EQ(flash->getValue(150.0f), 9.0f);
    EXPECT_EQ(fade->getValue(0.0f), 2.0f);
    EXPECT_TRUE(device.lastError().empty());
}

TEST_F(EditDeviceTest, BadInputGivesOneClearMessageAndTheShowRunsOn) {
    // error is matched against lastError(). note must be the single entry in warnings().
    struct Case {
        const char* what;
        std::string text; // empty: the source is missing
        std::string error;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"missing source", "", "cannot be read", ""},
        {"a track the show does not use", goodSource + "track 9_unused\n0 1 step\n", "",
         ":9: track '9_unused' is not used by the show"},
        {"a key past the music", "track 0_flash\n0 1 step\n2000 0 step\ntrack 0_fade\n0 1 step\n",
         "", ":1: track '0_flash' has a key at row 2000, past the end of the music (row 1920)"},
        {"a used track no source defines", "track 0_flash\n0 1 step\n", "",
         "track '0_fade' is used by the show but no source defines it"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string("case.tracks"));
        // The same path is used for every case, so it is removed first and the missing-source case
        // really finds no file.
        std::filesystem::remove(path);
        if (!c.text.empty()) {
            writeText(path, c.text);
        }
        EditDevice device = make({path});
        // Even with a bad or missing source, each used track exists and update returns true, so
        // drawing can go on.
        EXPECT_NE(device.getTrack("0_fade"), nullptr) << c.what;
        EXPECT_EQ(device.update(0.0f), true) << c.what;
        if (c.error.empty()) {
            EXPECT_TRUE(device.lastError().empty()) << c.what << ": " << device.lastError();
        } else {
            EXPECT_THAT(device.lastError(), HasSubstr(c.error)) << c.what;
        }
        if (!c.note.empty()) {
            ASSERT_EQ(device.warnings().size(), 1u) << c.what;
            EXPECT_THAT(device.warnings()[0], HasSubstr(c.note)) << c.what;
        }
    }
}

TEST_F(EditDeviceTest, KeyEditsGoIntoTheSourceAndTheCompilerReadsBackWhatTheShowUsed) {
    EditDevice device = make({source});
    // The key at 150 is new and goes between 100 and 200. The key at 100 is changed where it
    // stands and keeps its comment. 0_fade loses its only key and gets a new one at 40.
    ASSERT_TRUE(device.setKey("0_flash", 150, {0.75f, Interpolation::Cosine}));
    ASSERT_TRUE(device.setKey("0_flash", 100, {2.0f, Interpolation::Linear}));
    ASSERT_TRUE(device.deleteKey("0_fade", 0));
    ASSERT_TRUE(device.setKey("0_fade", 40, {0.5f, Interpolation::Step}));
    EXPECT_EQ(readText(source), "# two tracks\n"
                                "track 0_flash\n"
                                "0    0   step\n"
                                "100  2   linear   # up\n"
                                "150  0.75 cosine\n"
                                "200  0   step\n"
                                "\n"
                                "track 0_fade\n"
                                "40 0.5 step\n");
    // The show used the edits at once.
    EXPECT_EQ(device.getTrack("0_flash")->getValue(150.0f), 0.75f);

    // The paths are single-quoted for the shell. The tool writes one file per track, named base +
    // "_" + name + ".track".
    const std::string command = std::string("'") + ZESTRO_TRACKTOOL + "' compile '" + source +
                                "' --base '" + dir.file("synced") + "' >/dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code is read with WIFEXITED and WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    for (const char* name : {"0_flash", "0_fade"}) {
        Track compiled;
        ASSERT_TRUE(loadTrackFile(compiled, dir.file("synced_") + name + ".track"));
        const Track::Keys& used = device.getTrack(name)->getKeys();
        // The sizes must match first. After that, at() fails the test for any row the compiled
        // track lacks.
        ASSERT_EQ(compiled.getKeys().size(), used.size()) << name;
        for (const auto& [row, key] : used) {
            EXPECT_EQ(compiled.getKeys().at(row).value, key.value) << name << " " << row;
            EXPECT_EQ(compiled.getKeys().at(row).interpolation, key.interpolation) << name;
        }
    }
}

TEST_F(EditDeviceTest, AnEditOfATrackWithoutSourceIsRefusedWithAReason) {
    // 0_part is used by the show but defined by no source, so the edit is refused and the file
    // stays the same byte for byte.
    EditDevice device(std::vector<std::string>{source}, {"0_flash", "0_fade", "0_part"}, 1920);
    EXPECT_FALSE(device.setKey("0_part", 0, {1.0f, {}}));
    EXPECT_THAT(device.lastError(), HasSubstr("'0_part' has no source"));
    EXPECT_EQ(readText(source), goodSource);
}

} // namespace
