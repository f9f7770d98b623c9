#include "store/win32/app_container_read.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace zemla::win {
namespace {

void FreeLocal(void* memory) { ::LocalFree(memory); }
using UniqueSid = UniqueHandle<PSID, &FreeLocal>;
using UniqueDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &FreeLocal>;
void FreeAcl(PACL acl) { ::LocalFree(acl); }
using UniqueAcl = UniqueHandle<PACL, &FreeAcl>;
void FreeText(LPWSTR text) { ::LocalFree(text); }
using UniqueText = UniqueHandle<LPWSTR, &FreeText>;
using UniqueModule = UniqueHandle<HMODULE, &::FreeLibrary>;

// urlmon.h of Internet Explorer 11's SDK; MinGW's headers lack both.
constexpr int kIeEpmObjectRegistry = 7;  // IE_EPM_OBJECT_REGISTRY of IEObjectType
using SetAccessForIEAppContainerFn = HRESULT WINAPI(HANDLE object, int objectType, DWORD accessMask);

constexpr ACCESS_MASK kBeyondReading = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                       WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | ACCESS_SYSTEM_SECURITY;

// One app container's SID (S-1-15-2- and seven numbers), not the groups of
// every app container (S-1-15-2-1) or of every restricted one (S-1-15-2-2).
bool IsOneAppContainer(PSID sid) {
    const SID_IDENTIFIER_AUTHORITY packages = SECURITY_APP_PACKAGE_AUTHORITY;
    const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
    return ::IsValidSid(sid) && std::equal(std::begin(authority->Value), std::end(authority->Value),
                                           std::begin(packages.Value)) &&
           *::GetSidSubAuthorityCount(sid) == SECURITY_APP_PACKAGE_RID_COUNT &&
           *::GetSidSubAuthority(sid, 0) == SECURITY_APP_PACKAGE_BASE_RID;
}

std::wstring SidText(PSID sid) {
    UniqueText text;
    if (!::ConvertSidToStringSidW(sid, text.put())) return {};
    return text.get();
}

struct KeyList {
    UniqueDescriptor descriptor;  // owns `dacl`
    PACL dacl = nullptr;          // none at all: everyone may do anything
    bool read = false;
};

KeyList ListOf(HKEY key) {
    KeyList list;
    list.read = ::GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list.dacl,
                                  nullptr, list.descriptor.put()) == ERROR_SUCCESS;
    return list;
}

// Calls `visit(entry, sid)` for every entry of the list that allows.
template <class Visit>
void ForEachAllowed(PACL dacl, Visit visit) {
    if (!dacl) return;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        if (static_cast<const ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        visit(*allowed, reinterpret_cast<PSID>(&allowed->SidStart));
    }
}

bool ReadsItAndItsSubkeys(const ACCESS_ALLOWED_ACE& entry) {
    const bool forThisKey = !(entry.Header.AceFlags & INHERIT_ONLY_ACE);
    const bool forSubkeys = (entry.Header.AceFlags & CONTAINER_INHERIT_ACE) != 0;
    return forThisKey && forSubkeys && (entry.Mask & KEY_READ) == KEY_READ;
}

AppContainerAccess AccessIn(PACL dacl, PSID container) {
    AppContainerAccess found;
    ForEachAllowed(dacl, [&](const ACCESS_ALLOWED_ACE& entry, PSID sid) {
        if (!::EqualSid(sid, container)) return;
        if (entry.Mask & kBeyondReading) found.beyondReading = true;
        if (ReadsItAndItsSubkeys(entry)) found.readInherited = true;
    });
    return found;
}

bool SomeContainerReads(PACL dacl) {
    bool reads = false;
    ForEachAllowed(dacl, [&](const ACCESS_ALLOWED_ACE& entry, PSID sid) {
        if (IsOneAppContainer(sid) && ReadsItAndItsSubkeys(entry)) reads = true;
    });
    return reads;
}

// The app containers the key's own entries name (not those it inherits).
std::vector<std::wstring> ContainersNamedBy(PACL dacl) {
    std::vector<std::wstring> named;
    ForEachAllowed(dacl, [&](const ACCESS_ALLOWED_ACE& entry, PSID sid) {
        if ((entry.Header.AceFlags & INHERITED_ACE) || !IsOneAppContainer(sid)) return;
        std::wstring text = SidText(sid);
        if (!text.empty() && std::find(named.begin(), named.end(), text) == named.end()) {
            named.push_back(std::move(text));
        }
    });
    return named;
}

UniqueHkey OpenForItsList(HKEY root, const std::wstring& path) {
    UniqueHkey key;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, READ_CONTROL | WRITE_DAC,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        key.reset();
    }
    return key;
}

GrantResult GrantContainerReadOn(HKEY key, const std::wstring& container) {
    UniqueSid sid;
    // Never a group of app containers, nor anyone else.
    if (!::ConvertStringSidToSidW(container.c_str(), sid.put()) || !IsOneAppContainer(sid.get())) {
        return GrantResult::Failed;
    }
    const KeyList list = ListOf(key);
    if (!list.read) return GrantResult::Failed;
    // A key without a list admits everyone already; a list made from nothing
    // would shut out everyone else.
    if (!list.dacl) return GrantResult::AlreadyThere;
    const AppContainerAccess access = AccessIn(list.dacl, sid.get());
    if (access.readInherited && !access.beyondReading) return GrantResult::AlreadyThere;
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = KEY_READ;
    // Whatever the key's own entries gave the container (urlmon's, for the
    // key alone) goes: this one entry is all it has.
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(sid.get());
    UniqueAcl merged;
    if (::SetEntriesInAclW(1, &entry, list.dacl, merged.put()) != ERROR_SUCCESS) return GrantResult::Failed;
    if (::SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged.get(),
                          nullptr) != ERROR_SUCCESS) {
        return GrantResult::Failed;
    }
    return GrantResult::Granted;
}

}  // namespace

AppContainerAccess AppContainerAccessOf(HKEY key, const std::wstring& container) {
    UniqueSid sid;
    if (!::ConvertStringSidToSidW(container.c_str(), sid.put())) return {};
    const KeyList list = ListOf(key);
    if (!list.read) return {};
    return AccessIn(list.dacl, sid.get());
}

GrantResult GrantContainerRead(HKEY root, const std::wstring& path, const std::wstring& container) {
    const UniqueHkey key = OpenForItsList(root, path);
    if (!key) return GrantResult::Failed;
    return GrantContainerReadOn(key.get(), container);
}

GrantResult GrantBrowserContainerRead(HKEY root, const std::wstring& path) {
    const UniqueHkey key = OpenForItsList(root, path);
    if (!key) return GrantResult::Failed;
    const KeyList before = ListOf(key.get());
    if (!before.read) return GrantResult::Failed;
    // Done at an earlier start: urlmon is not loaded at every start for nothing.
    if (!before.dacl || SomeContainerReads(before.dacl)) return GrantResult::AlreadyThere;

    // Internet Explorer's container SID is its own business: urlmon knows
    // it, and puts it on the key's list.
    const UniqueModule urlmon(::LoadLibraryExW(L"urlmon.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!urlmon) return GrantResult::Unavailable;
    // Through void(*)(): a function pointer of one type to another.
    auto* setAccess = reinterpret_cast<SetAccessForIEAppContainerFn*>(
        reinterpret_cast<void (*)()>(::GetProcAddress(urlmon.get(), "SetAccessForIEAppContainer")));
    if (!setAccess) return GrantResult::Unavailable;  // before Windows 8.1 and Internet Explorer 11; Wine
    if (FAILED(setAccess(key.get(), kIeEpmObjectRegistry, KEY_READ))) return GrantResult::Failed;

    const KeyList after = ListOf(key.get());
    if (!after.read) return GrantResult::Failed;
    const std::vector<std::wstring> had = ContainersNamedBy(before.dacl);
    std::vector<std::wstring> added;
    for (std::wstring& container : ContainersNamedBy(after.dacl)) {
        if (std::find(had.begin(), had.end(), container) == had.end()) added.push_back(std::move(container));
    }
    // urlmon's entry from an earlier start whose own grant did not go
    // through names no new container: then the one named is it.
    if (added.empty() && had.size() == 1) added = had;
    if (added.size() != 1) return GrantResult::Failed;  // none, or no telling which
    const GrantResult granted = GrantContainerReadOn(key.get(), added.front());
    return granted == GrantResult::AlreadyThere ? GrantResult::Granted : granted;
}

bool MakeVolatileKey(HKEY root, const std::wstring& parent, const std::wstring& name) {
    UniqueHkey above;
    if (::RegCreateKeyExW(root, parent.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr,
                          above.put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    UniqueHkey key;
    return ::RegCreateKeyExW(above.get(), name.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr,
                             key.put(), nullptr) == ERROR_SUCCESS;
}

}  // namespace zemla::win
