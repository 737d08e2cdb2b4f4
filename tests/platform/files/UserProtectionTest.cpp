/*
 * Checks that text sealed for the user can be read back only unaltered and with the same key, and
 * that the key file is created, kept and refused as it should be. Protecting creates the key when
 * there is none; unprotecting never does. Every test starts without a key folder, so the first
 * successful protect call in it makes a new key. The last test swaps both functions for its own
 * and must put the earlier pair back.
 */
#include "platform/files/UserProtection.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
using platform::protectForUser;
using platform::unprotectForUser;

// Both tokens contain the same marker word, so one search shows whether either is readable in the
// sealed text.
const juce::String secret = "{\"access_token\":\"SECRETaccess\",\"refresh_token\":\"SECRETrefresh\"}";

class UserProtection : public testing::Test
{
protected:
    void SetUp() override { keyFolder().deleteRecursively(); }
    static juce::File keyFile() { return platform::userProtectionKeyFile(); }
    static juce::File keyFolder() { return keyFile().getParentDirectory(); }
};

int modeOf(const juce::File& file)
{
    struct stat info {};
    // A file that cannot be examined gives -1, which equals no expected mode.
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}

TEST_F(UserProtection, RoundTripsWithAFreshNonceAndAPrivateKey)
{
    const auto first = protectForUser(secret);
    const auto second = protectForUser(secret);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_TRUE(first->startsWith("p1:"));
    EXPECT_FALSE(first->contains("SECRET"));
    EXPECT_TRUE(*first != *second) << "a new nonce each write";
    EXPECT_TRUE(unprotectForUser(*first) == secret);
    EXPECT_TRUE(unprotectForUser(*second) == secret);

    EXPECT_EQ(keyFile().getSize(), 32);
    EXPECT_EQ(modeOf(keyFile()), 0600);
    EXPECT_EQ(modeOf(keyFolder()), 0700);
    // The only entry left in the folder must be the key itself.
    EXPECT_EQ(keyFolder().findChildFiles(juce::File::findFilesAndDirectories, false).size(), 1) << "no temporary left";
}

TEST_F(UserProtection, AlteredTextAnotherKeyOrNoKeyGiveNothing)
{
    const auto sealed = protectForUser(secret);
    ASSERT_TRUE(sealed.has_value());

    // Every single changed character, the last base64 digit included.
    for (int i = 3; i < sealed->length(); ++i)
    {
        // The loop starts at 3 to leave the "p1:" prefix alone.
        auto altered = *sealed;
        const auto c = altered[i];
        // An 'A' becomes 'B' and anything else becomes 'A', so the text really differs each time.
        // The last digit matters because it can carry bits that a lenient base64 decoder ignores.
        altered = altered.replaceSection(i, 1, juce::String::charToString(c == 'A' ? 'B' : 'A'));
        EXPECT_FALSE(unprotectForUser(altered).has_value()) << "character " << i;
    }
    // Dropping four characters removes one whole base64 group, so the length alone need not give
    // the cut away.
    EXPECT_FALSE(unprotectForUser(sealed->substring(0, sealed->length() - 4)).has_value());
    EXPECT_FALSE(unprotectForUser(secret).has_value()) << "plain text is not protected text";
    EXPECT_FALSE(unprotectForUser("p1:").has_value());

    // This key has the right size of 32 bytes, so the refusal has to come from its content and not
    // from its length.
    juce::MemoryBlock otherKey(32, true);
    otherKey[0] = 7;
    ASSERT_TRUE(keyFile().replaceWithData(otherKey.getData(), otherKey.getSize()));
    EXPECT_FALSE(unprotectForUser(*sealed).has_value());

    ASSERT_TRUE(keyFile().deleteFile());
    EXPECT_FALSE(unprotectForUser(*sealed).has_value());
    EXPECT_FALSE(keyFile().exists()) << "reading makes no key";
}

TEST_F(UserProtection, NoKeyThatCanBeMadeMeansNothingIsProtected)
{
    // A file where the key folder belongs.
    ASSERT_TRUE(keyFolder().getParentDirectory().createDirectory());
    // With a plain file at this path the folder cannot be created, and so neither can a key.
    ASSERT_TRUE(keyFolder().replaceWithText("not a folder"));
    EXPECT_FALSE(protectForUser(secret).has_value());
    ASSERT_TRUE(keyFolder().deleteFile());

    // A key of the wrong size is neither used nor replaced.
    ASSERT_TRUE(keyFolder().createDirectory());
    // The text is 5 bytes long where a key has 32. Overwriting such a file would destroy whatever
    // it held, so protecting has to fail and leave it alone.
    ASSERT_TRUE(keyFile().replaceWithText("short"));
    EXPECT_FALSE(protectForUser(secret).has_value());
    EXPECT_EQ(keyFile().loadFileAsString(), "short");
}

TEST_F(UserProtection, AnExistingKeyIsKeptAndUsed)
{
    // This call creates the key that the two reads below compare.
    ASSERT_TRUE(protectForUser("x").has_value());
    juce::MemoryBlock before;
    ASSERT_TRUE(keyFile().loadFileAsData(before));
    const auto sealed = protectForUser(secret);
    juce::MemoryBlock after;
    ASSERT_TRUE(keyFile().loadFileAsData(after));
    EXPECT_TRUE(before == after);
    EXPECT_TRUE(unprotectForUser(*sealed) == secret);
}

TEST_F(UserProtection, TheSeamReplacesBothAndPutsTheRealOnesBack)
{
    // The call returns the pair that was in place. It has to be kept, because the replacement
    // applies beyond this test until it is set back.
    auto previous = platform::setUserProtection({ [](const juce::String& t) { return std::optional<juce::String>("X" + t); },
                                                  [](const juce::String& t) { return std::optional<juce::String>(t.substring(1)); } });
    EXPECT_TRUE(protectForUser("abc") == juce::String("Xabc"));
    EXPECT_TRUE(unprotectForUser("Xabc") == juce::String("abc"));
    platform::setUserProtection(std::move(previous));
    EXPECT_TRUE(protectForUser("abc")->startsWith("p1:"));
}
} // namespace
