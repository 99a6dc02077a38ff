// The running panel's socket for a second start's knock: each knock is taken
// once, a socket a killed panel left is replaced, the file goes with the
// panel, and a knock where no panel listens says so at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/raising_socket.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::app {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::ScratchFolder;

constexpr std::chrono::milliseconds kWait{2000};

// A socket file as a killed panel leaves it: bound, then closed.
void LeaveDeadSocket(const fs::path& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(descriptor);
}

TEST(RaisingSocketTest, EachKnockIsTakenOnce) {
    const ScratchFolder scratch;
    const fs::path path = scratch.path() / "panel";
    RaisingSocket socket(path.string());
    ASSERT_TRUE(socket.Listening());
    EXPECT_EQ(socket.TakeKnocks(), 0);
    EXPECT_TRUE(KnockAt(path.string(), kWait));
    EXPECT_TRUE(KnockAt(path.string(), kWait));
    EXPECT_EQ(socket.TakeKnocks(), 2);
    EXPECT_EQ(socket.TakeKnocks(), 0);
}

TEST(RaisingSocketTest, ReplacesTheSocketAKilledPanelLeft) {
    const ScratchFolder scratch;
    const fs::path path = scratch.path() / "panel";
    LeaveDeadSocket(path);
    ASSERT_TRUE(fs::is_socket(path));
    EXPECT_FALSE(KnockAt(path.string(), kWait));
    RaisingSocket socket(path.string());
    ASSERT_TRUE(socket.Listening());
    EXPECT_TRUE(KnockAt(path.string(), kWait));
    EXPECT_EQ(socket.TakeKnocks(), 1);
}

TEST(RaisingSocketTest, ItsFileGoesWithIt) {
    const ScratchFolder scratch;
    const fs::path path = scratch.path() / "panel";
    {
        const RaisingSocket socket(path.string());
        ASSERT_TRUE(socket.Listening());
        EXPECT_TRUE(fs::is_socket(path));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    EXPECT_FALSE(KnockAt(path.string(), kWait));
}

TEST(RaisingSocketTest, APathTooLongOrInAMissingFolderIsNotListenedOn) {
    const ScratchFolder scratch;
    const std::string tooLong = (scratch.path() / std::string(120, 'p')).string();
    EXPECT_FALSE(RaisingSocket(tooLong).Listening());
    EXPECT_FALSE(KnockAt(tooLong, kWait));
    const RaisingSocket missing((scratch.path() / "absent" / "panel").string());
    EXPECT_FALSE(missing.Listening());
    EXPECT_EQ(missing.Descriptor(), -1);
}

}  // namespace
}  // namespace kestrane::app
