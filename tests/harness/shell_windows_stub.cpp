// Registered in the test prefix as ShellWindows' in-process server: hands
// out the class object of the stand-in shell window list, which runs as a
// local server, so that the program and the scripted browsers share one list
// across processes. Wine's own ShellWindows offers no list and no events.
#include <windows.h>
#include <objbase.h>

#include "harness_ids.h"

namespace {
constexpr CLSID kShellWindows = {
    0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kShellWindows) return CLASS_E_CLASSNOTAVAILABLE;
    return ::CoGetClassObject(zemla::test::kStandInShellWindows, CLSCTX_LOCAL_SERVER, nullptr, iid, out);
}

STDAPI DllCanUnloadNow() { return S_FALSE; }
