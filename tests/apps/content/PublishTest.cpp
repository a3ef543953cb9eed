// zorvik-content publish: the safe order, skipping what is there, refusing to replace an immutable file.
#include "ContentPublisher.h"
#include "runtime/assets/ContentFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace zorvik {

namespace {

namespace fs = std::filesystem;
using content::ContentPublisher;
using testing_support::ReadText;
using testing_support::RunContentTool;
using testing_support::TempFolder;

// Relative on purpose: it joins onto both the build's server folder and the destination, and
// compares directly with the paths the publish steps report.
const fs::path Channel = "CDN/PC/DefaultPackage/Default";

// Every file below `folder`, relative, with its content.
std::map<std::string, std::string> Files(const fs::path& folder) {
    // Keyed by path, so two folders compare equal only when they hold the same files with the same
    // bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadText(entry.path());
    return files;
}

// Each case builds its own content into a folder of its own. The destination is only named, not
// created, so a case can tell whether a publish touched it.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::BuildTestContent(_source, _out); }

    // Publishes and returns the paths in the order they were written.
    std::vector<fs::path> Publish() {
        // The plan is made anew on each call, so a second call sees what the first one wrote and
        // can skip it.
        auto plan = ContentPublisher::Plan(_out, _dest);
        EXPECT_TRUE(plan.Ok()) << plan.Error();
        std::vector<fs::path> written;
        // Skipped steps are filtered out; otherwise a publish with nothing to do would not return
        // an empty list.
        auto status = plan->Run([&](const ContentPublisher::Step& step) {
            if (step.action != ContentPublisher::Action::Skip)
                written.push_back(step.path);
        });
        EXPECT_TRUE(status.Ok()) << status.Error();
        return written;
    }

    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in declaration order.
    TempFolder _folder;
    fs::path _source = _folder / "source";
    fs::path _out = _folder / "out";
    fs::path _dest = _folder / "www";
};

TEST_F(PublishTest, WritesEveryImmutableFileBeforeThePointersTheDeepestPointerFirst) {
    std::vector<fs::path> written = Publish();
    // Comparing whole trees catches a missing file, a changed one and a leftover alike. Only the
    // server part of the build is published.
    EXPECT_EQ(Files(_dest), Files(_out / "server"));
    // Three pointers and at least one immutable file; this also keeps end() - 3 within the vector
    // below.
    ASSERT_GE(written.size(), 4u);
    const std::vector<fs::path> pointers = {Channel / "1.0.3/DefaultPackage.version",
                                            Channel / "FORCE_UPDATE_VERSION.txt", Channel / "VERSION.txt"};
    EXPECT_EQ(std::vector<fs::path>(written.end() - 3, written.end()), pointers);
    auto manifest = std::find(written.begin(), written.end(), Channel / "1.0.3/DefaultPackage_v1.json");
    ASSERT_NE(manifest, written.end());
    // Only bundles may come before the manifest. Anything else immutable, such as keys.json, has
    // to follow it.
    for (auto it = written.begin(); it != manifest; ++it)
        EXPECT_EQ(it->extension(), ".bundle")
            << "the bundles go before the manifest that lists them: " << *it;
}

TEST_F(PublishTest, ANewBuildWritesOnlyWhatIsNewAndThenThePointersThatChanged) {
    ZORVIK_SKIP_WITHOUT_DEVELOPMENT_ROOT();
    Publish();
    std::string oldManifest = ReadText(_dest / Channel / "1.0.3/DefaultPackage_v1.json");
    testing_support::WriteText(_source / "notes.txt", "new notes");
    // The keys statement of the first build: a development build issues a new one, dated to the second, so
    // a rebuild in another second would change the published one too.
    fs::path keys = _folder / "keys.json";
    fs::copy_file(_out / "server" / Channel / "1.0.3/keys.json", keys);
    auto build = RunContentTool(
        {"build", _source.string(), _out.string(), "--package-version", "v2", "--keys", keys.string()});
    ASSERT_EQ(build.status, 0) << build.output;

    std::map<std::string, std::string> before = Files(_dest);
    std::vector<fs::path> fresh;
    for (const auto& [path, bytes] : Files(_out / "server"))
        if (!before.contains(path))
            fresh.push_back(path);
    ASSERT_FALSE(fresh.empty());

    std::vector<fs::path> written = Publish();
    ASSERT_EQ(written.size(), fresh.size() + 1) << "the new files, then the package version file";
    EXPECT_EQ(written.back(), Channel / "1.0.3/DefaultPackage.version");
    written.pop_back();
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, fresh);
    EXPECT_EQ(ReadText(_dest / Channel / "1.0.3/DefaultPackage.version"), "v2");
    EXPECT_EQ(ReadText(_dest / Channel / "1.0.3/DefaultPackage_v1.json"), oldManifest)
        << "the old release stays for clients that still read it";
    EXPECT_TRUE(Publish().empty()) << "a second publish has nothing to do";
}

TEST_F(PublishTest, AnImmutableFileThereWithOtherContentStopsThePublishBeforeAnyWrite) {
    // The manifest's name is taken before anything is published, so the build's own manifest meets
    // different bytes there.
    fs::path clash = _dest / Channel / "1.0.3/DefaultPackage_v1.json";
    testing_support::WriteText(clash, "{}");
    // The clash has to show in the plan itself; Run, which does the writing, is then never
    // reached.
    auto plan = ContentPublisher::Plan(_out, _dest);
    ASSERT_FALSE(plan.Ok());
    EXPECT_NE(plan.Error().find("DefaultPackage_v1.json is already published with other content"),
              std::string::npos)
        << plan.Error();
    auto run = RunContentTool({"publish", _out.string(), _dest.string()});
    EXPECT_EQ(run.status, 1);
    // The one file is the planted one. A bundle copied before the clash was noticed would raise
    // the count.
    EXPECT_EQ(Files(_dest).size(), 1u);
    EXPECT_EQ(ReadText(clash), "{}");
}

TEST_F(PublishTest, DryRunListsEveryStepAndWritesNothing) {
    auto run = RunContentTool({"publish", "--dry-run", _out.string(), _dest.string()});
    ASSERT_EQ(run.status, 0) << run.output;
    // The newline is part of the search, so the line must end with this very path.
    EXPECT_NE(run.output.find("copy " + (Channel / "VERSION.txt").string() + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("would write "), std::string::npos) << run.output;
    // Not even the destination folder may be created by a dry run.
    EXPECT_FALSE(fs::exists(_dest));
    auto published = RunContentTool({"publish", _out.string(), _dest.string()});
    ASSERT_EQ(published.status, 0) << published.output;
    for (const auto& [path, bytes] : Files(_dest))
        EXPECT_EQ(path.find(".publishing-"), std::string::npos) << "a temporary file stayed: " << path;
    // The same file that was listed as a copy before the real publish must now be listed as a
    // skip.
    auto again = RunContentTool({"publish", "--dry-run", _out.string(), _dest.string()});
    EXPECT_NE(again.output.find("skip " + (Channel / "VERSION.txt").string() + "\n"), std::string::npos)
        << again.output;
}

TEST(Publish, RefusesAFolderThatIsNoBuild) {
    TempFolder folder;
    // The source folder is never created, so the tool has to fail on the missing build with status
    // 1.
    auto run = RunContentTool({"publish", (folder / "nothing").string(), (folder / "www").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("is not the output of a build"), std::string::npos) << run.output;
}

} // namespace

} // namespace zorvik
