// The user's state and configuration folders from scratch values of the
// environment: an absolute XDG folder, a relative or empty one ignored, a
// relative HOME refused, an unset or empty HOME taken from the password
// database. Nothing is read or made in the folders named.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <tuple>

#include "os/user_folders.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace kestrane::os {
namespace {

namespace fs = std::filesystem;
using kestrane::testing::EnvironmentChanges;

// Sets the variables (removes those given nullopt) while it lives.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const EnvironmentChanges& changes) {
        for (const auto& [name, value] : changes) {
            const char* old = getenv(name.c_str());
            kept_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : kept_) Set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
    EnvironmentChanges kept_;
};

struct FolderKind {
    const char* name;
    UserFolder (*folder)();
    const char* ownVariable;
    const char* underHome;
};

const FolderKind kKinds[] = {
    {"State", UserStateFolder, "XDG_STATE_HOME", ".local/state"},
    {"Configuration", UserConfigurationFolder, "XDG_CONFIG_HOME", ".config"},
};

void PrintTo(const FolderKind& kind, std::ostream* out) { *out << kind.name; }

enum class From { kOwnVariable, kHome, kPasswordDatabase, kRefused };

// "<scratch>" in a value stands for the test's scratch folder.
struct FolderCase {
    const char* name;
    std::optional<std::string> own;  // the kind's XDG variable
    std::optional<std::string> home;
    From from;
    const char* problem;  // the refusal's words, for kRefused
};

const FolderCase kCases[] = {
    {"OwnAbsolute", "<scratch>/own", "<scratch>/home", From::kOwnVariable, nullptr},
    {"OwnAbsoluteBesideARelativeHome", "<scratch>/own", "home", From::kOwnVariable, nullptr},
    {"OwnRelativeIgnored", "own", "<scratch>/home", From::kHome, nullptr},
    {"OwnEmptyIgnored", "", "<scratch>/home", From::kHome, nullptr},
    {"OwnUnset", std::nullopt, "<scratch>/home", From::kHome, nullptr},
    {"HomeRelativeRefused", std::nullopt, "home", From::kRefused, "HOME is not an absolute path (home); set it to one"},
    {"HomeRelativeRefusedBesideARelativeOwn", "own", "home", From::kRefused,
     "HOME is not an absolute path (home); set it to one"},
    {"HomeUnsetFromThePasswordDatabase", std::nullopt, std::nullopt, From::kPasswordDatabase, nullptr},
    {"HomeEmptyFromThePasswordDatabase", std::nullopt, "", From::kPasswordDatabase, nullptr},
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }

std::optional<std::string> InScratch(const std::optional<std::string>& value, const fs::path& scratch) {
    if (!value || !value->starts_with("<scratch>")) return value;
    return scratch.string() + value->substr(std::string("<scratch>").size());
}

std::string HomeInPasswordDatabase() {
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

class UserFolderTest : public ::testing::TestWithParam<std::tuple<FolderKind, FolderCase>> {};

TEST_P(UserFolderTest, FollowsTheXdgRuleAndNeverGivesARelativeFolder) {
    const auto& [kind, c] = GetParam();
    const kestrane::testing::ScratchFolder scratch("kestrane-os-test-");
    const std::optional<std::string> own = InScratch(c.own, scratch.path());
    const std::optional<std::string> home = InScratch(c.home, scratch.path());
    const ScopedEnvironment environment({{kind.ownVariable, own}, {"HOME", home}});

    const UserFolder folder = kind.folder();

    switch (c.from) {
        case From::kOwnVariable: EXPECT_EQ(folder.path, fs::path(*own)); break;
        case From::kHome: EXPECT_EQ(folder.path, fs::path(*home) / kind.underHome); break;
        case From::kPasswordDatabase: {
            const std::string listed = HomeInPasswordDatabase();
            if (!listed.starts_with('/')) GTEST_SKIP() << "the password database names no absolute home here";
            EXPECT_EQ(folder.path, fs::path(listed) / kind.underHome);
            break;
        }
        case From::kRefused:
            EXPECT_TRUE(folder.path.empty()) << folder.path;
            EXPECT_EQ(folder.problem, c.problem);
            break;
    }
    if (c.from != From::kRefused) {
        EXPECT_TRUE(folder.path.is_absolute()) << folder.path;
        EXPECT_EQ(folder.problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, UserFolderTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace kestrane::os
