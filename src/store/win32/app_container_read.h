#pragma once
// App containers (the tabs of Enhanced Protected Mode) read none of the
// user's keys unless a key's own list grants it: the tray program gives its
// own keys a read entry for every app container of the user's ("ALL
// APPLICATION PACKAGES", S-1-15-2-1), inherited by every subkey, so that
// the helper inside such a tab finds the rules and options. Never more than
// reading: what a tab would write goes over the helpers' pipe.
#include <windows.h>

#include <string>

namespace zemla::win {

// The SID every app container's token carries.
inline constexpr wchar_t kAllAppPackagesSid[] = L"S-1-15-2-1";

enum class GrantResult { AlreadyThere, Granted, Failed };

// Makes the key when it is missing. Changes nothing when an entry granting
// app containers read, inherited by subkeys, is there already (the key's
// own, or one it inherits); else adds it, and the system hands it on to the
// subkeys there are (SetSecurityInfo propagates inheritable entries).
GrantResult GrantAppContainerRead(HKEY root, const std::wstring& path);

// Whether the key's list lets app containers read it and its subkeys, and
// whether it grants them anything beyond reading.
struct AppContainerAccess {
    bool readInherited = false;
    bool beyondReading = false;
};
AppContainerAccess AppContainerAccessOf(HKEY key);

// A volatile key (gone when Windows restarts) below `parent`, which is made
// first as an ordinary key: the system would make missing parents volatile
// too, and a volatile key takes no ordinary subkeys. False when it could not
// be made.
bool MakeVolatileKey(HKEY root, const std::wstring& parent, const std::wstring& name);

}  // namespace zemla::win
