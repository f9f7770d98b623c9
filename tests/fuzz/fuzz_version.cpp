// Version mapping for any record the system could hand over.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "services/os_info.h"

using namespace zemla;

namespace {

// Serves a version record carved from the fuzz input, so that COpSysInfo can be driven with any
// field values.
class BytesVersion : public IVersionSource {
public:
    BytesVersion(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // The order of the calls fixes the byte layout: a flag byte, major, minor, build, platform, up
    // to 128 bytes of text, then the four extended fields unless the record is the basic size.
    bool ReadVersion(VersionRecord& r) override {
        auto take = [&](auto& field) {
            std::memset(&field, 0, sizeof field);
            // Once the input runs short, fields come out partly or wholly zero; for example, 2
            // bytes left fill half of a 4-byte field. at_ never passes size_.
            const std::size_t n = std::min(sizeof field, size_ - at_);
            std::memcpy(&field, data_ + at_, n);
            at_ += n;
        };
        std::uint8_t extended = 1;
        take(extended);
        take(r.majorVersion);
        take(r.minorVersion);
        take(r.buildNumber);
        take(r.platformId);
        // Keeps the platform id in 0..3.
        r.platformId %= 4;
        const std::size_t textSize = std::min<std::size_t>(128, size_ - at_);
        // Raw bytes, so NULs and spaces can reach the checks at the end.
        r.csdVersion.assign(reinterpret_cast<const char*>(data_ + at_), textSize);
        at_ += textSize;
        if (r.size != kVersionRecordSize) {
            take(r.servicePackMajor);
            take(r.servicePackMinor);
            take(r.suiteMask);
            take(r.productType);
        }
        // A flag byte with its low bit clear fails only the longer record.
        return (extended & 1) || r.size == kVersionRecordSize;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BytesVersion source(data, size);
    const COpSysInfo os(source);
    const std::string platform = os.Platform();
    // "" stands for a platform none of the names match.
    static const char* const kPlatforms[] = {"", "Windows Me", "Windows 98", "Windows 95", "Windows XP",
                                             "Windows 2000", "Windows NT"};
    bool known = false;
    for (const char* p : kPlatforms) known = known || platform == p;
    FUZZ_CHECK(known);
    FUZZ_CHECK(os.Version().rfind(platform + " v", 0) == 0);
    FUZZ_CHECK(os.IsWin9x() == (os.PlatformID() == 1));
    FUZZ_CHECK(os.IsWinNT() == (os.PlatformID() == 2));
    FUZZ_CHECK(!os.IsWinXP() || os.IsWin2K());
    FUZZ_CHECK(!os.IsWinME() || os.IsWin95());
    FUZZ_CHECK(os.BuildNumber() >= -32768 && os.BuildNumber() <= 32767);
    const std::string csd = os.CSDVersion();
    FUZZ_CHECK(csd.find('\0') == std::string::npos);
    FUZZ_CHECK(csd.empty() || (csd.front() != ' ' && csd.back() != ' '));
    return 0;
}
