// A small helper for the install test, run inside the Wine prefix:
//   install_probe version <exe>   the file-properties version, as Explorer reads it
//   install_probe window <exe>    waits for the program's main window, checks that
//                                 it belongs to a process started from <exe>
//   install_probe gone            waits until no main window is left
// Prints what it found; exits 0 when the check holds.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Query(const std::vector<BYTE>& block, const wchar_t* name) {
    wchar_t* text = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return L"";
    return text;
}

int Version(const wchar_t* exe) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(exe, &ignored);
    if (size == 0) return std::fputs("no version resource\n", stdout), 1;
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(exe, 0, size, block.data())) return std::fputs("unreadable\n", stdout), 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) return 1;
    std::printf("fixed %d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion", L"ProductName", L"CompanyName",
                                L"FileDescription", L"LegalCopyright"}) {
        std::printf("%ls=%ls\n", name, Query(block, name).c_str());
    }
    return 0;
}

HWND MainWindow() { return ::FindWindowW(L"ZemlaMain", nullptr); }

int Window(const wchar_t* exe) {
    for (int i = 0; i < 300; ++i) {
        if (const HWND main = MainWindow(); main && ::IsWindowVisible(main)) {
            DWORD id = 0;
            ::GetWindowThreadProcessId(main, &id);
            const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
            wchar_t image[MAX_PATH * 2] = {};
            DWORD length = MAX_PATH * 2;
            if (process) {
                ::QueryFullProcessImageNameW(process, 0, image, &length);
                ::CloseHandle(process);
            }
            std::printf("window of %ls\n", image);
            return ::lstrcmpiW(image, exe) == 0 ? 0 : 1;
        }
        ::Sleep(100);
    }
    std::puts("no window");
    return 1;
}

int Gone() {
    for (int i = 0; i < 300; ++i) {
        if (!MainWindow()) return 0;
        ::Sleep(100);
    }
    std::puts("still running");
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"version" && argc > 2) return Version(argv[2]);
    if (what == L"window" && argc > 2) return Window(argv[2]);
    if (what == L"gone") return Gone();
    std::fputs("usage: install_probe version|window <exe> | gone\n", stderr);
    return 2;
}
