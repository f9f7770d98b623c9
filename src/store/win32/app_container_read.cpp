#include "store/win32/app_container_read.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/win32/unique_handle.h"

namespace zemla::win {
namespace {

void FreeLocal(void* memory) { ::LocalFree(memory); }
using UniqueSid = UniqueHandle<PSID, &FreeLocal>;
using UniqueDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &FreeLocal>;
void FreeAcl(PACL acl) { ::LocalFree(acl); }
using UniqueAcl = UniqueHandle<PACL, &FreeAcl>;

constexpr ACCESS_MASK kBeyondReading = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC |
                                       WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | ACCESS_SYSTEM_SECURITY;

UniqueSid AllAppPackages() {
    UniqueSid sid;
    if (!::ConvertStringSidToSidW(kAllAppPackagesSid, sid.put())) sid.reset();
    return sid;
}

AppContainerAccess AccessIn(PACL dacl, PSID containers) {
    AppContainerAccess found;
    if (!dacl) return found;  // no list at all: not ours to judge
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (!::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), containers)) continue;
        if (allowed->Mask & kBeyondReading) found.beyondReading = true;
        const bool forThisKey = !(header->AceFlags & INHERIT_ONLY_ACE);
        const bool forSubkeys = (header->AceFlags & CONTAINER_INHERIT_ACE) != 0;
        if (forThisKey && forSubkeys && (allowed->Mask & KEY_READ) == KEY_READ) found.readInherited = true;
    }
    return found;
}

}  // namespace

AppContainerAccess AppContainerAccessOf(HKEY key) {
    const UniqueSid containers = AllAppPackages();
    PACL dacl = nullptr;
    UniqueDescriptor descriptor;
    if (!containers || ::GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                         nullptr, descriptor.put()) != ERROR_SUCCESS) {
        return {};
    }
    return AccessIn(dacl, containers.get());
}

GrantResult GrantAppContainerRead(HKEY root, const std::wstring& path) {
    UniqueHkey key;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, READ_CONTROL | WRITE_DAC,
                          nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
        return GrantResult::Failed;
    }
    const UniqueSid containers = AllAppPackages();
    PACL dacl = nullptr;
    UniqueDescriptor descriptor;
    if (!containers || ::GetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, nullptr, descriptor.put()) != ERROR_SUCCESS) {
        return GrantResult::Failed;
    }
    // A key without a list admits everyone already; a list made from nothing
    // would shut out everyone else.
    if (!dacl || AccessIn(dacl, containers.get()).readInherited) return GrantResult::AlreadyThere;
    EXPLICIT_ACCESSW entry{};
    entry.grfAccessPermissions = KEY_READ;
    entry.grfAccessMode = GRANT_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    entry.Trustee.ptstrName = static_cast<LPWSTR>(containers.get());
    UniqueAcl merged;
    if (::SetEntriesInAclW(1, &entry, dacl, merged.put()) != ERROR_SUCCESS) return GrantResult::Failed;
    if (::SetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged.get(),
                          nullptr) != ERROR_SUCCESS) {
        return GrantResult::Failed;
    }
    return GrantResult::Granted;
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
