#pragma once
// One contract for every IRulesFiles' reading and writing: each test binary
// links one factory. The fake beside it, for the presenters' tests.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lists/site_lists.h"

namespace zemla::test {

struct ContractRulesFiles {
    std::unique_ptr<IRulesFiles> files;
    // An empty folder of the test's own, as Windows names it (no separator
    // at the end).
    std::string folder;
};

ContractRulesFiles MakeContractRulesFiles();

// Files by their full path; the dialogs answer what the test set.
class FakeRulesFiles : public IRulesFiles {
public:
    std::optional<std::string> exportTo, importFrom;  // nothing: the user cancels
    int chosen = 0;                                   // dialogs shown
    std::map<std::string, std::string> files;
    std::set<std::string> folders{"C:"};
    std::string writeProblem;  // set: every write fails so

    std::optional<std::string> ChooseExportFile() override {
        ++chosen;
        return exportTo;
    }
    std::optional<std::string> ChooseImportFile() override {
        ++chosen;
        return importFrom;
    }
    std::string Write(const std::string& path, std::string_view text) override {
        if (!writeProblem.empty()) return writeProblem;
        if (!folders.count(path.substr(0, path.rfind('\\')))) return "The system cannot find the path specified";
        if (folders.count(path)) return "Access is denied";
        files[path] = std::string(text);
        return {};
    }
    std::string Read(const std::string& path, std::string& text) override {
        if (folders.count(path)) return "Access is denied";
        const auto it = files.find(path);
        if (it == files.end()) return "The system cannot find the file specified";
        text = it->second;
        return {};
    }
};

}  // namespace zemla::test
