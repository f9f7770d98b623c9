// The tray's tooltip: cut to fit its field, never in the middle of a
// character, never beyond what was given.
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/text.h"
#include "shell/tray.h"

using namespace zemla;

namespace {

class Shell : public INotifyShell {
public:
    std::size_t maxTip = 63;
    std::string lastTip;
    std::uint32_t RecordSize() const override { return 88; }
    std::size_t MaxTip() const override { return maxTip; }
    bool Notify(int, const NotifyRecord& r) override {
        lastTip = r.szTip;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Shell shell;
    shell.maxTip = data[0] % 80;
    const std::string given = Utf16ToUtf8(Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
    clsTray tray(shell, TrayOwner{1, 2, "caption"});
    tray.ShowIcon();
    tray.ChangeToolTip(given);
    FUZZ_CHECK(shell.lastTip.size() <= shell.maxTip);
    FUZZ_CHECK(given.compare(0, shell.lastTip.size(), shell.lastTip) == 0);
    FUZZ_CHECK(fuzz::IsUtf8(shell.lastTip));
    return 0;
}
