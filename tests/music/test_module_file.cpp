// The shipped module, data/zaruzeduro.xm, read by two independent players:
// libxmp measures it and lists its events, libmikmod (with its silent driver)
// loads it as vornelle does. And the module is exactly what tools/make_module
// writes, so the file and its generator cannot drift apart.
#include <gtest/gtest.h>

#include <mikmod.h>
#include <xmp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

const std::string module_path = std::string(VORNELLE_SOURCE_DIR) + "/data/zaruzeduro.xm";

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ModuleFile, LibxmpSeesOneSongOfAtLeastFourChannelsLastingHalfAMinuteToOneAndAHalf)
{
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module(context, module_path.c_str()), 0);
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    EXPECT_GE(info.mod->chn, 4);
    EXPECT_GE(info.mod->ins, 4);   // bass, lead, pad and drums at least
    ASSERT_GE(info.num_sequences, 1);
    EXPECT_GE(info.seq_data[0].duration, 30000);   // milliseconds
    EXPECT_LE(info.seq_data[0].duration, 90000);
    xmp_release_module(context);
    xmp_free_context(context);
}

TEST(ModuleFile, NoEventJumpsSoTheSongEndsByItself)
{
    // A position jump (effect B) is how a song keeps itself playing; without
    // one the player reaches the end and vornelle's restart takes over.
    constexpr unsigned char position_jump = 0x0B;
    xmp_context context = xmp_create_context();
    ASSERT_EQ(xmp_load_module(context, module_path.c_str()), 0);
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    int events = 0;
    for (int t = 0; t < info.mod->trk; ++t) {
        const xmp_track* track = info.mod->xxt[t];
        for (int r = 0; r < track->rows; ++r) {
            const xmp_event& e = track->event[r];
            EXPECT_NE(e.fxt, position_jump) << "track " << t << " row " << r;
            EXPECT_NE(e.f2t, position_jump) << "track " << t << " row " << r;
            events += e.note != 0;
        }
    }
    EXPECT_GT(events, 100);   // a song, not a stub
    xmp_release_module(context);
    xmp_free_context(context);
}

TEST(ModuleFile, LibmikmodLoadsItWithFourVoicesAsVornelleDoes)
{
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    md_mode |= DMODE_SOFT_MUSIC;
    ASSERT_EQ(MikMod_Init(""), 0) << MikMod_strerror(MikMod_errno);
    MODULE* module = Player_Load(module_path.c_str(), 4, 0);
    ASSERT_NE(module, nullptr) << MikMod_strerror(MikMod_errno);
    EXPECT_GE(module->numchn, 4);
    EXPECT_EQ(std::string(module->songname).rfind("zaruzeduro", 0), 0u);
    Player_Free(module);
    MikMod_Exit();
}

TEST(ModuleFile, IsExactlyWhatTheGeneratorWrites)
{
    char dir[] = "/tmp/vornelle-module-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/zaruzeduro.xm";
    const std::string command = std::string(VORNELLE_MAKE_MODULE) + " " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string made = file_bytes(out);
    EXPECT_FALSE(made.empty());
    EXPECT_TRUE(made == file_bytes(module_path)) << "run tools/make_module data/zaruzeduro.xm";
    std::remove(out.c_str());
    rmdir(dir);
}
