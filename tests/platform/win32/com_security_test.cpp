// The process's COM security descriptor as Windows reads it. Wine enforces
// neither integrity levels nor app containers: what is checked here is the
// descriptor's form and that the user's own calls pass it.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include "platform/com_access.h"
#include "platform/win32/com.h"
#include "platform/win32/com_security.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide.h"

namespace zemla::test {
namespace {
using LocalSid = win::UniqueHandle<PSID, &::LocalFree>;

// Parses a textual SID into a buffer owned by LocalSid, which frees it with LocalFree. A parse
// failure marks the test failed without stopping it and prints the text.
LocalSid SidOf(std::string_view text) {
    LocalSid sid;
    EXPECT_TRUE(::ConvertStringSidToSidW(win::Widen(text).c_str(), sid.put())) << text;
    return sid;
}

// One entry as read from an ACL. sid points into the ACL's own memory, so an Entry is usable only
// while that ACL lives.
struct Entry {
    BYTE type;
    ACCESS_MASK mask;
    PSID sid;
};

// Copies type, mask and SID of each entry in order. A null ACL gives an empty vector, and a GetAce
// failure ends the walk early, so the callers' size checks catch it.
std::vector<Entry> Entries(PACL acl) {
    std::vector<Entry> out;
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(acl, i, &raw)) break;
        // Every entry here has the same layout: header, mask, SID.
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        out.push_back({ace->Header.AceType, ace->Mask, &ace->SidStart});
    }
    return out;
}

// Builds the descriptor from the SDDL made for the current user and checks its form: absolute
// layout, owner and group, four DACL entries in a fixed order, and a single label in the SACL.
TEST(ComSecurityTest, TheDescriptorIsOwnedByTheUserAndListsExactlyWhoMayCall) {
    const std::wstring user = win::CurrentUserSid();
    ASSERT_FALSE(user.empty());
    const std::string sddl = ComAccessSddl(win::Narrow(user));
    ASSERT_FALSE(sddl.empty());
    const auto descriptor = win::AbsoluteDescriptor::FromSddl(win::Widen(sddl));
    ASSERT_TRUE(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor->get(), &control, &revision));
    // COM's process security takes the absolute form, so the self-relative flag must be clear
    // after FromSddl.
    EXPECT_FALSE(control & SE_SELF_RELATIVE) << "COM wants the absolute form";

    const LocalSid userSid = SidOf(win::Narrow(user));
    PSID owner = nullptr, group = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor->get(), &owner, &defaulted));
    ASSERT_TRUE(::GetSecurityDescriptorGroup(descriptor->get(), &group, &defaulted));
    ASSERT_TRUE(owner && group) << "COM refuses a descriptor without both";
    // Owner and group must both be the user's own SID, compared by content through EqualSid and
    // not by pointer.
    EXPECT_TRUE(::EqualSid(owner, userSid.get()));
    EXPECT_TRUE(::EqualSid(group, userSid.get()));

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor->get(), &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl) << "no list would admit everybody";
    const auto entries = Entries(dacl);
    // Order matters as well as content. The deny entry for kSidNetworkLogon comes first, so its
    // bits are refused before any allow entry is reached. The loop compares each position with the
    // table.
    ASSERT_EQ(entries.size(), 4u);
    const struct {
        BYTE type;
        ACCESS_MASK mask;
        std::string sid;
    } expected[] = {
        {ACCESS_DENIED_ACE_TYPE, 0x7, std::string(kSidNetworkLogon)},
        {ACCESS_ALLOWED_ACE_TYPE, 0x3, win::Narrow(user)},
        {ACCESS_ALLOWED_ACE_TYPE, 0x3, std::string(kSidSystem)},
        {ACCESS_ALLOWED_ACE_TYPE, 0x3, std::string(kSidAllAppPackages)},
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].sid);
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].mask, expected[i].mask);
        // SidOf's temporary lives to the end of the full expression, which is long enough for
        // EqualSid to read it.
        EXPECT_TRUE(::EqualSid(entries[i].sid, SidOf(expected[i].sid).get()));
    }

    PACL sacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorSacl(descriptor->get(), &present, &sacl, &defaulted));
    ASSERT_TRUE(present && sacl);
    const auto labels = Entries(sacl);
    // The SACL holds only the integrity label: one mandatory-label entry for kSidLowIntegrity with
    // the no-execute-up policy.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].type, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(labels[0].mask, static_cast<ACCESS_MASK>(SYSTEM_MANDATORY_LABEL_NO_EXECUTE_UP));
    EXPECT_TRUE(::EqualSid(labels[0].sid, SidOf(kSidLowIntegrity).get()));
}

// Checks the descriptor the way COM would, with AccessCheck and this process's own token, asking
// for 0x3. Both the call and the result must succeed, and all of 0x3 must be granted.
TEST(ComSecurityTest, TheUsersOwnCallPassesTheCheck) {
    // COM checks a caller the way AccessCheck does, with the caller's token.
    const auto descriptor = win::AbsoluteDescriptor::FromSddl(
        win::Widen(ComAccessSddl(win::Narrow(win::CurrentUserSid()))));
    ASSERT_TRUE(descriptor);
    HANDLE raw = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw));
    const win::UniqueKernelHandle process(raw);
    // AccessCheck needs an impersonation token rather than the primary process token, so the token
    // is first duplicated at SecurityIdentification level.
    ASSERT_TRUE(::DuplicateToken(process.get(), SecurityIdentification, &raw));
    const win::UniqueKernelHandle caller(raw);
    // Every generic right maps onto the same 0x3, so any generic bit in a request resolves to the
    // bits the entries grant.
    GENERIC_MAPPING mapping{0x3, 0x3, 0x3, 0x3};
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    // When the call itself fails, the streamed message prints GetLastError. That failure is
    // separate from the access verdict left in allowed.
    ASSERT_TRUE(::AccessCheck(descriptor->get(), caller.get(), 0x3, &mapping, &privileges, &privilegesSize,
                              &granted, &allowed))
        << ::GetLastError();
    EXPECT_TRUE(allowed);
    EXPECT_EQ(granted, 0x3u);
}

TEST(ComSecurityTest, ATextThatIsNoDescriptorGivesNone) {
    // A SID field that cannot be parsed must make FromSddl give an empty result rather than a
    // partial descriptor.
    EXPECT_FALSE(win::AbsoluteDescriptor::FromSddl(L"D:(A;;0x3;;;not-a-sid)"));
}

TEST(ComSecurityTest, IsSetOnceAndNotAgain) {
    // The first call in a process sets it; COM refuses a second.
    const win::ComApartment com;
    // Another test in the same process may already have set COM security, so the first call may
    // return success or RPC_E_TOO_LATE. The second call must be RPC_E_TOO_LATE either way.
    const HRESULT first = win::AdmitSandboxedCallers();
    EXPECT_TRUE(SUCCEEDED(first) || first == RPC_E_TOO_LATE) << std::hex << first;
    EXPECT_EQ(win::AdmitSandboxedCallers(), RPC_E_TOO_LATE);
}

}  // namespace
}  // namespace zemla::test
