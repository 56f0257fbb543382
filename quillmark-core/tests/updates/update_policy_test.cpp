// The policy in force from the user's setting, the administrator's variables and files, and a
// package manager; the managed file's refusals; the staging root.
#include "quillmark/updates/update_policy.hpp"

#include <gtest/gtest.h>

#include <map>

#include "environment_override.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::EnvironmentOverride;
using testing::ScratchDir;
using Kind = EffectiveUpdatePolicy::Kind;
using Variables = std::map<std::string, std::optional<std::string>>;

// Pins which update policy results from a user setting, four environment variables, policy files
// and a package marker, and how that result is worded. The fixture owns a scratch directory that
// stands for the machine's program data and the program's folder. A test writes files there and
// passes variables to resolve, which lays them over a base where all four are unset, so the
// tester's own environment cannot decide a result. Files stay in the scratch directory until a
// test removes them, so the order of steps inside a test matters.
Variables clean(Variables set = {}) {
    Variables all{{"QUILLMARK_DISABLE_UPDATES", std::nullopt},
                  {"QUILLMARK_MANAGED_UPDATE_POLICY", std::nullopt},
                  {"QUILLMARK_MANAGED_UPDATE_POLICY_FILE", std::nullopt},
                  {"QUILLMARK_PACKAGE_MANAGER", std::nullopt}};
    for (auto& [name, value] : set) all[name] = value;
    return all;
}

class UpdatePolicyTest : public ::testing::Test {
protected:
    ScratchDir dir;
    // Declared after dir because members are initialized in declaration order and these paths are
    // built from it.
    UpdatePolicySources sources{UpdatePolicy::install_on_exit, dir / "programdata", dir / "bin"};
    void machine_file(std::string_view text) const { dir.write("programdata/Quillmark/update-policy.json", text); }
    // The override is a named local so that it is still in force while resolve_update_policy reads
    // the variables in the return statement.
    EffectiveUpdatePolicy resolve(const Variables& variables) const {
        const EnvironmentOverride environment(clean(variables));
        return resolve_update_policy(sources);
    }
};

// The table fixes the rules for blank values: an empty disable variable still disables, an empty
// policy variable is an error, and a blank package manager counts as none. A real package manager
// name wins even over an invalid policy variable. Policy variables are trimmed, matched without
// regard to case, and may use hyphens, so " Install-On-Exit\t" means install_on_exit. A variable
// that names a file which does not exist leaves the user's setting in force.
TEST_F(UpdatePolicyTest, SourcesAndPrecedence) {
    const std::string variable_message =
        "QUILLMARK_MANAGED_UPDATE_POLICY must be notify_only, install_on_exit, or disabled";
    const struct {
        Variables variables;
        const char* machine;  // null: no machine file
        EffectiveUpdatePolicy expected;
    } cases[] = {
        {{}, nullptr, {Kind::User, UpdatePolicy::install_on_exit, ""}},
        {{{"QUILLMARK_DISABLE_UPDATES", ""}}, nullptr, {Kind::Managed, UpdatePolicy::disabled, ""}},
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY", " Install-On-Exit\t"}},
         nullptr,
         {Kind::Managed, UpdatePolicy::install_on_exit, ""}},
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY", "DISABLED"}}, nullptr, {Kind::Managed, UpdatePolicy::disabled, ""}},
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY", ""}},
         nullptr,
         {Kind::InvalidManagedPolicy, UpdatePolicy::disabled, variable_message}},
        // An invalid variable skips the files, so their own error is not the one reported.
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY", "never"}},
         "{",
         {Kind::InvalidManagedPolicy, UpdatePolicy::disabled, variable_message}},
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY", "install_on_exit"}},
         R"({"schema":1,"policy":"notify_only"})",
         {Kind::Managed, UpdatePolicy::notify_only, ""}},
        {{{"QUILLMARK_PACKAGE_MANAGER", "  "}}, nullptr, {Kind::User, UpdatePolicy::install_on_exit, ""}},
        {{{"QUILLMARK_PACKAGE_MANAGER", " winget "}, {"QUILLMARK_MANAGED_UPDATE_POLICY", "bad"}},
         nullptr,
         {Kind::PackageManager, UpdatePolicy::disabled, "winget"}},
        {{{"QUILLMARK_MANAGED_UPDATE_POLICY_FILE", "/nonexistent/policy.json"}},
         nullptr,
         {Kind::User, UpdatePolicy::install_on_exit, ""}},
    };
    for (const auto& c : cases) {
        // Removes the machine file of the case before; without this, a case with a null machine
        // entry would still find it.
        std::filesystem::remove_all(dir / "programdata");
        if (c.machine != nullptr) machine_file(c.machine);
        EXPECT_EQ(resolve(c.variables), c.expected) << (c.machine ? c.machine : "-");
    }
    // Written only after the loop, because the loop clears programdata but not bin, and the marker
    // would stay for the cases that follow. An empty file is enough: its presence counts, not its
    // content.
    dir.write("bin/.quillmark-package-managed", "");
    const auto marked = resolve({});
    EXPECT_EQ(marked, (EffectiveUpdatePolicy{Kind::PackageManager, UpdatePolicy::disabled, "package marker"}));
    EXPECT_EQ(update_policy_description(marked), "Updates are managed by package marker");
}

// The file is read more strictly than the variable: "Disabled" is refused here for its capital
// letter, while the variable accepts "DISABLED". Unknown, missing and repeated fields, another
// schema number and text after the object are refused too. A refused file ends in
// InvalidManagedPolicy and does not fall back to the user's setting.
TEST_F(UpdatePolicyTest, ManagedFilesAreBoundedAndStrict) {
    const std::string invalid = "managed update policy is invalid: ";
    const struct {
        std::string text;
        std::string message_start;
    } cases[] = {
        {R"({"schema":1,"policy":"disabled","extra":1})", invalid + "unknown field `extra`"},
        {R"({"schema":2,"policy":"disabled"})", invalid + "unsupported managed update policy schema 2"},
        {R"({"schema":1,"policy":"Disabled"})", invalid + "unknown variant `Disabled`"},
        {R"({"schema":1})", invalid + "missing field `policy`"},
        {R"({"schema":1,"policy":"disabled"} x)", invalid},
        {R"({"schema":1,"schema":1,"policy":"disabled"})", invalid + "duplicate field `schema`"},
        {std::string(8'193, ' '), "managed update policy is not a bounded regular file"},
    };
    for (const auto& c : cases) {
        machine_file(c.text);
        const auto policy = resolve({});
        EXPECT_EQ(policy.kind, Kind::InvalidManagedPolicy) << c.text;
        // Only the start is compared, since the reader may add its own detail after the listed
        // text.
        EXPECT_TRUE(policy.text.starts_with(c.message_start)) << policy.text;
        EXPECT_TRUE(
            update_policy_description(policy).starts_with("Updates disabled because managed policy is invalid: "));
    }
    // The JSON is 32 bytes long, so 8,160 spaces bring the file to exactly 8,192 bytes, the
    // largest accepted size; the 8,193 spaces in the table are one too many. Trailing spaces are
    // allowed where a trailing x is not.
    machine_file(std::string(R"({"schema":1,"policy":"disabled"})") + std::string(8'192 - 32, ' '));
    EXPECT_EQ(resolve({}).kind, Kind::Managed);

    std::filesystem::remove_all(dir / "programdata");
    // A directory in the file's place is an error, not the same as having no file.
    std::filesystem::create_directories(dir / "programdata/Quillmark/update-policy.json");
    EXPECT_EQ(resolve({}).text, "managed update policy is not a bounded regular file");
    std::filesystem::remove_all(dir / "programdata");
    dir.write("target.json", R"({"schema":1,"policy":"disabled"})");
    std::filesystem::create_directories(dir / "programdata/Quillmark");
    // The link leads to a valid policy, so the refusal can only come from the link itself.
    std::filesystem::create_symlink(dir / "target.json", dir / "programdata/Quillmark/update-policy.json");
    EXPECT_EQ(resolve({}).text, "managed update policy is not a bounded regular file");
    // The variable-named file is read too, and the stricter value wins.
    std::filesystem::remove_all(dir / "programdata");
    // The variable asks for notify_only and the file for disabled, and disabled wins. With the
    // earlier case, where notify_only in a file beats install_on_exit in the variable, the order
    // from strictest is disabled, notify_only, install_on_exit.
    EXPECT_EQ(resolve({{"QUILLMARK_MANAGED_UPDATE_POLICY_FILE", (dir / "target.json").string()},
                       {"QUILLMARK_MANAGED_UPDATE_POLICY", "notify-only"}}),
              (EffectiveUpdatePolicy{Kind::Managed, UpdatePolicy::disabled, ""}));
}

// The staging root is worked out from the settings path alone: the parent folder plus
// updates/staging. It fails without a settings path, and also for a bare file name, whose parent
// path is empty.
TEST(UpdatePolicyTexts, DescriptionsAndStagingRoot) {
    EXPECT_EQ(update_policy_description({Kind::User, UpdatePolicy::notify_only, ""}), "User policy: Notify only");
    EXPECT_EQ(update_policy_description({Kind::Managed, UpdatePolicy::install_on_exit, ""}),
              "Managed policy: Install on exit");
    EXPECT_EQ(update_policy_label(UpdatePolicy::disabled), "Disabled");
    EXPECT_EQ(update_staging_root(std::nullopt).error(),
              "automatic installation requires a persistent settings profile");
    EXPECT_EQ(update_staging_root(std::filesystem::path("settings.json")).error(),
              "settings path has no parent directory");
    EXPECT_EQ(*update_staging_root(std::filesystem::path("/p/settings.json")), "/p/updates/staging");
}

}  // namespace
}  // namespace quillmark
