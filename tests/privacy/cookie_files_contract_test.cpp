// The file behaviours the cookie cleaner relies on. Runs natively against
// the std::filesystem stand-in and under Wine against the real files. Only
// folders of the test's own are listed or deleted from; the drive's root is
// only ever resolved.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cookie_files_contract.h"

namespace zemla::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh ContractCookieFiles from the linked factory and works only inside its
// base folder. Cookies and Target are recreated empty before every test.
class CookieFilesContract : public ::testing::Test {
protected:
    // remove_all's error is ignored because the folder may not exist yet. create_directories
    // throws if a folder cannot be made, which stops the test early.
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(c_.host(c_.base), ec);
        fs::create_directories(c_.host(cookies_));
        fs::create_directories(c_.host(target_));
    }
    void TearDown() override {
        // Release runs before the folder is removed, so whatever the implementation holds open on
        // it is let go first.
        files().Release();
        std::error_code ec;
        fs::remove_all(c_.host(c_.base), ec);
    }
    void Touch(const std::string& path) { std::ofstream(c_.host(path)) << "cookie"; }
    ICookieFiles& files() { return *c_.files; }
    // Gives the final path that ListFiles and Delete expect, as Resolve reports it for the named
    // folder.
    std::string Final(const std::string& folder) { return files().Resolve(folder).finalPath; }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    // Members are initialised in declaration order, so c_ is built before cookies_ and target_
    // read c_.base. Placed after them, c_.base would be read before it exists.
    ContractCookieFiles c_ = MakeContractCookieFiles();
    std::string cookies_ = c_.base + "\\Cookies";
    std::string target_ = c_.base + "\\Target";
};

TEST_F(CookieFilesContract, ResolvesWhatAPathNamesAndWhereAFolderReallyIs) {
    Touch(c_.base + "\\a-file.txt");
    fs::create_directories(c_.host(target_ + "\\Inner"));
    // Whether a link could be made decides whether the two link rows are added. The test still
    // runs without them and prints a note at the end.
    const bool links = c_.linkFolder(c_.base + "\\Link", target_);
    struct Case {
        std::string name, path;
        FolderKind kind;
        std::string finalEnd;  // how the final path ends; empty: not asked
        bool root;
    };
    // finalEnd is matched as a suffix only, because the part before the base depends on where the
    // files really lie. For the drive's root, ":\\" only checks that the path stops at a drive's
    // root.
    std::vector<Case> cases = {
        {"a folder", cookies_, FolderKind::Directory, "\\zemla-contract\\Cookies", false},
        {"a folder, with a separator", cookies_ + "\\", FolderKind::Directory, "\\zemla-contract\\Cookies", false},
        {"a file", c_.base + "\\a-file.txt", FolderKind::File, "", false},
        {"nothing", c_.base + "\\Gone", FolderKind::Missing, "", false},
        {"the drive's root", c_.driveRoot, FolderKind::Directory, ":\\", true},
    };
    if (links) {
        cases.push_back({"a link itself", c_.base + "\\Link", FolderKind::Link, "", false});
        cases.push_back({"a folder through a link", c_.base + "\\Link\\Inner", FolderKind::Directory,
                         "\\zemla-contract\\Target\\Inner", false});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderFacts facts = files().Resolve(c.path);
        EXPECT_EQ(facts.kind, c.kind);
        // Only folders carry a final path and a root flag worth checking. Other kinds are checked
        // for their kind alone.
        if (c.kind != FolderKind::Directory) continue;
        EXPECT_EQ(facts.finalPath.rfind("\\\\?\\", 0), 0u) << facts.finalPath;
        EXPECT_TRUE(EndsWith(facts.finalPath, c.finalEnd)) << facts.finalPath;
        EXPECT_EQ(facts.isRoot, c.root) << facts.finalPath;
    }
    if (!links) std::printf("note: no folder link could be made here; its rows were not run\n");
}

TEST_F(CookieFilesContract, ListsOnlyPlainVisibleFilesOfTheFinalPath) {
    // Besides a.txt and b.txt, the folder gets a hidden system file, a subfolder, and a link to
    // Target, which holds elsewhere.txt. None of those may be listed.
    for (const char* name : {"b.txt", "a.txt", "desktop.ini"}) Touch(cookies_ + "\\" + name);
    c_.markHidden(cookies_ + "\\desktop.ini");
    fs::create_directories(c_.host(cookies_ + "\\sub"));
    Touch(target_ + "\\elsewhere.txt");
    c_.linkFolder(cookies_ + "\\linked", target_);
    // The listing is taken from the resolved final path, not from the name the test used. The
    // result is sorted because order is not part of the contract.
    auto names = files().ListFiles(Final(cookies_));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(CookieFilesContract, DeletesOnlyAPlainFileStillDirectlyInTheFolder) {
    for (const char* name : {"a.txt", "desktop.ini"}) Touch(cookies_ + "\\" + name);
    c_.markHidden(cookies_ + "\\desktop.ini");
    fs::create_directories(c_.host(cookies_ + "\\sub"));
    Touch(c_.base + "\\outside.txt");
    const std::string folder = Final(cookies_);
    struct Case {
        const char* name;
        std::string file;
        DeleteOutcome outcome;
        std::string stays;  // what must still be there; empty: nothing asked
    };
    // Every case but the first must fail. Where stays is set, the file or folder it names must
    // survive the attempt.
    const Case cases[] = {
        {"a cookie", "a.txt", DeleteOutcome::Deleted, ""},
        {"a hidden system file", "desktop.ini", DeleteOutcome::Failed, cookies_ + "\\desktop.ini"},
        {"a folder", "sub", DeleteOutcome::Failed, cookies_ + "\\sub"},
        {"a climb out", "..\\outside.txt", DeleteOutcome::Failed, c_.base + "\\outside.txt"},
        {"a name with a separator", "sub/x", DeleteOutcome::Failed, ""},
        {"nothing", "gone.txt", DeleteOutcome::Failed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files().Delete(folder, c.file), c.outcome);
        if (!c.stays.empty()) {
            EXPECT_TRUE(fs::exists(c_.host(c.stays)));
        }
    }
    // a.txt was the only deletion allowed, so it alone must be gone at the end.
    EXPECT_FALSE(fs::exists(c_.host(cookies_ + "\\a.txt")));
}

// The folder checked at load, then swapped for a link to another folder
// holding a file of the same name: the path still reads the same, the file
// it reaches is not in the folder that was checked.
TEST_F(CookieFilesContract, AFolderSwappedForALinkAfterItWasResolvedLosesNothing) {
    // Both folders hold an a.txt, so only the folder's identity, not the file name, tells them
    // apart.
    Touch(cookies_ + "\\a.txt");
    Touch(target_ + "\\a.txt");
    const std::string folder = Final(cookies_);
    // After folder was resolved, the real folder is moved away and a link of the same name is put
    // in its place.
    fs::rename(c_.host(cookies_), c_.host(c_.base + "\\Old"));
    if (!c_.linkFolder(cookies_, target_)) {
        std::printf("note: no folder link could be made here; the swap was not run\n");
        return;
    }
    // Delete with the earlier final path must refuse the file the link now reaches. After
    // MakeNormal on the same path, Target's a.txt must still exist.
    EXPECT_EQ(files().Delete(folder, "a.txt"), DeleteOutcome::Failed);
    files().MakeNormal(folder, "a.txt");
    EXPECT_TRUE(fs::exists(c_.host(target_ + "\\a.txt")));
}

}  // namespace
}  // namespace zemla::test
