#pragma once
// The tabs of Internet Explorer's Enhanced Protected Mode run in an app
// container, which reads none of the user's keys unless a key's own list
// grants it. The tray program grants Internet Explorer's container, and only
// it, reading of its own keys, inherited by every subkey, so that the helper
// inside such a tab finds the rules and options. Never more than reading:
// what a tab would write goes over the helpers' pipe. Other app containers
// of the user's (Store apps) are given nothing.
#include <windows.h>

#include <string>

namespace zemla::win {

enum class GrantResult {
    AlreadyThere,  // an app container reads the key and its subkeys already
    Granted,
    Unavailable,   // no Internet Explorer 11 to ask (urlmon lacks the function)
    Failed,
};

// At the start. Changes nothing when one app container (not every one) may
// read the key and its subkeys already, and then loads nothing. Else asks
// urlmon to add Internet Explorer's container to the key's list (its own
// entry is not documented to reach subkeys, where the rules are), and makes
// that container's entry reading inherited by every subkey (the system hands
// it on to the subkeys there are, which may take a while with many page
// rules: call it off the window's thread). Makes the key when it is missing.
GrantResult GrantBrowserContainerRead(HKEY root, const std::wstring& path);

// The part after urlmon: makes sure the app container `container` (its SID
// as text, S-1-15-2-...) reads the key and every subkey, and nothing more:
// one entry, KEY_READ, inherited; an entry of its own the key had (urlmon's,
// for the key alone, or one granting more) is replaced. Changes nothing when
// that entry is there already.
GrantResult GrantContainerRead(HKEY root, const std::wstring& path, const std::wstring& container);

// Whether the key's list lets `container` read it and its subkeys, and
// whether it grants it anything beyond reading.
struct AppContainerAccess {
    bool readInherited = false;
    bool beyondReading = false;
};
AppContainerAccess AppContainerAccessOf(HKEY key, const std::wstring& container);

// A volatile key (gone when Windows restarts) below `parent`, which is made
// first as an ordinary key: the system would make missing parents volatile
// too, and a volatile key takes no ordinary subkeys. False when it could not
// be made.
bool MakeVolatileKey(HKEY root, const std::wstring& parent, const std::wstring& name);

}  // namespace zemla::win
