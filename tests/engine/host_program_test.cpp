#include <gtest/gtest.h>

#include "engine/host_program.h"
#include "fake_process_images.h"

namespace zemla::test {
namespace {

TEST(HostProgramTest, AProgramIsShownByItsDescriptionElseItsFileName) {
    struct Case {
        const char* path;
        std::optional<std::string> description;
        const char* name;  // nullptr: no program of its own
        const char* rule;
    };
    const Case cases[] = {
        {"C:\\Apps\\Viewer.exe", "Report Viewer", "Report Viewer", "c:\\apps\\viewer.exe"},
        {"C:\\Apps\\Viewer.exe", std::nullopt, "Viewer.exe", "c:\\apps\\viewer.exe"},
        {"C:\\Apps\\Viewer.exe", "", "Viewer.exe", "c:\\apps\\viewer.exe"},
        {"\\\\server\\share\\Tool.EXE", std::nullopt, "Tool.EXE", "\\\\server\\share\\tool.exe"},
        {"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", "Internet Explorer", nullptr, ""},
        {"C:\\Apps\\", std::nullopt, nullptr, ""},
    };
    for (const auto& c : cases) {
        const HostProgramRef program = NameHostProgram(c.path, c.description);
        ASSERT_EQ(program != nullptr, c.name != nullptr) << c.path;
        if (!program) continue;
        EXPECT_EQ(program->path, c.path);
        EXPECT_EQ(program->name, c.name) << c.path;
        EXPECT_EQ(program->rule, c.rule) << c.path;
    }
}

// One lookup of the version resource per process; an id used again by a
// later process is a new lookup.
TEST(HostProgramTest, EachProcessIsNamedOnceByItsIdAndCreationTime) {
    auto images = std::make_shared<FakeProcessImages>();
    images->processes[10] = {1, "c:\\a.exe"};
    images->processes[11] = {1, "c:\\b.exe"};
    images->descriptions["c:\\a.exe"] = "A";
    HostPrograms programs{images};
    const HostProgramRef a = programs.Of(10);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(programs.Of(10), a) << "the same object, not read again";
    EXPECT_EQ(programs.Of(11)->name, "b.exe");
    EXPECT_EQ(images->descriptionCalls, 2);

    images->processes[10] = {2, "c:\\b.exe"};  // a later process under the same id
    const HostProgramRef reused = programs.Of(10);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->path, "c:\\b.exe");
    EXPECT_EQ(images->descriptionCalls, 3);

    images->processes.erase(11);
    EXPECT_EQ(programs.Of(11), nullptr) << "gone: nothing to name";
    programs.Prune([](std::uint32_t id) { return id != 10; });
    EXPECT_EQ(programs.Of(10)->path, "c:\\b.exe");
    EXPECT_EQ(images->descriptionCalls, 4) << "let go, then read afresh";
}

}  // namespace
}  // namespace zemla::test
