/*
 * Encrypts text for the current user with a key kept in a file, and turns it back. Both public
 * operations first look at a process-wide replaceable pair of functions and otherwise use the
 * key-based versions, which load the key from disk on each call. Protecting may create the key
 * file; unprotecting does not, since a new key could open nothing written earlier. Creation is
 * arranged so that processes starting together end up sharing one key.
 */
#include "platform/files/UserProtection.h"

#include "platform/files/AppData.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// These sizes fix the stored layout, so changing one makes earlier texts unreadable. 5 bytes of
// text become 12 + 5 + 16 = 33 bytes, which is 44 base64 characters after the prefix.
constexpr size_t keyBytes = 32, nonceBytes = 12, tagBytes = 16;
const char* const prefix = "p1:";

UserProtection& seam()
{
    static UserProtection installed;
    return installed;
}

// The key never outlives its use in memory.
struct Key
{
    std::array<unsigned char, keyBytes> bytes {};
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool fillRandom(void* buffer, size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    size_t filled = 0;
    while (filled < size)
    {
        // getrandom may be interrupted or hand over fewer bytes than asked, so the loop goes on
        // from where it stopped; other errors fail the whole fill.
        const auto got = getrandom(out + filled, size - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += (size_t) got;
    }
    return true;
}

bool readKey(const juce::File& file, Key& key)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than a key, so a longer file shows itself: a total of 33 is not 32, and the
    // file is refused instead of being cut to a key.
    std::array<unsigned char, keyBytes + 1> buffer {};
    size_t total = 0;
    for (;;)
    {
        const auto got = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += (size_t) got;
        if (total == buffer.size())
            break;
    }
    ::close(fd);
    const bool whole = total == keyBytes;
    if (whole)
        std::copy(buffer.begin(), buffer.begin() + keyBytes, key.bytes.begin());
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return whole;
}

bool makeFolder(const juce::File& folder)
{
    if (! folder.getParentDirectory().createDirectory())
        return false;
    const auto path = folder.getFullPathName().toRawUTF8();
    if (::mkdir(path, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // mkdir reports EEXIST for a file or a link too; lstat looks at the name itself, so only a
    // real folder passes.
    if (::lstat(path, &info) != 0 || ! S_ISDIR(info.st_mode))
        return false;
    return (info.st_mode & 0777) == 0700 || ::chmod(path, 0700) == 0;
}

// Writes a fresh key whole under a temporary name and links it into place: a process that
// loses the race to create it reads the winner's key instead.
bool createKey(const juce::File& file, Key& key)
{
    if (! makeFolder(file.getParentDirectory()))
        return false;
    Key fresh;
    std::array<unsigned char, 8> tag {};
    if (! fillRandom(fresh.bytes.data(), fresh.bytes.size()) || ! fillRandom(tag.data(), tag.size()))
        return false;
    // Eight random bytes give 16 hex digits, so processes creating a key together write separate
    // files. The file sits beside its target because link works only within one file system.
    const auto temporary = file.getSiblingFile(file.getFileName() + "." + juce::String::toHexString(tag.data(), (int) tag.size(), 0) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName().toRawUTF8();
    const int fd = ::open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::write(fd, fresh.bytes.data(), fresh.bytes.size()) == (ssize_t) fresh.bytes.size();
    // fsync and close stand before the && so that both run even after a failed write. The key must
    // be on disk before it gets its final name.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    bool linked = false;
    // Unlike rename, link fails with EEXIST instead of replacing, so a key already in use is not
    // overwritten.
    if (written)
        linked = ::link(temporaryPath, file.getFullPathName().toRawUTF8()) == 0 || errno == EEXIST;
    ::unlink(temporaryPath);
    return linked && readKey(file, key);
}

bool loadKey(bool create, Key& key)
{
    const auto file = userProtectionKeyFile();
    if (file == juce::File())
        return false;
    if (readKey(file, key))
        return true;
    // A key file of the wrong size is left as it is: replacing it would lose what it protects.
    if (! create || file.exists())
        return false;
    return createKey(file, key);
}

std::optional<juce::String> protectWithKey(const juce::String& text)
{
    Key key;
    if (! loadKey(true, key))
        return std::nullopt;
    // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
    // It need not be secret and is stored in front.
    std::array<unsigned char, nonceBytes> nonce {};
    if (! fillRandom(nonce.data(), nonce.size()))
        return std::nullopt;

    const auto plainSize = (int) text.getNumBytesAsUTF8();
    juce::MemoryBlock out(nonceBytes + (size_t) plainSize + tagBytes);
    auto* bytes = static_cast<unsigned char*>(out.getData());
    std::copy(nonce.begin(), nonce.end(), bytes);

    auto* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
        return std::nullopt;
    int length = 0, finalLength = 0;
    // The nonce length has to be set before the nonce itself is given, hence the two init calls,
    // and the tag can be fetched only after the final step. The first failing step ends the chain.
    const bool sealed = EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, (int) nonceBytes, nullptr) == 1
                        && EVP_EncryptInit_ex(context, nullptr, nullptr, key.bytes.data(), nonce.data()) == 1
                        && EVP_EncryptUpdate(context, bytes + nonceBytes, &length,
                                             reinterpret_cast<const unsigned char*>(text.toRawUTF8()), plainSize) == 1
                        && EVP_EncryptFinal_ex(context, bytes + nonceBytes + length, &finalLength) == 1
                        && length + finalLength == plainSize
                        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, (int) tagBytes, bytes + nonceBytes + plainSize) == 1;
    EVP_CIPHER_CTX_free(context);
    if (! sealed)
        return std::nullopt;
    return juce::String(prefix) + juce::Base64::toBase64(out.getData(), out.getSize());
}

std::optional<juce::String> unprotectWithKey(const juce::String& text)
{
    if (! text.startsWith(prefix))
        return std::nullopt;
    const auto payload = text.substring((int) std::strlen(prefix));
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64(decoded, payload))
        return std::nullopt;
    const auto data = decoded.getMemoryBlock();
    // Only the one canonical spelling is accepted, so no changed character slips through the
    // unused bits of the last base64 digit.
    if (data.getSize() < nonceBytes + tagBytes || juce::Base64::toBase64(data.getData(), data.getSize()) != payload)
        return std::nullopt;

    Key key;
    if (! loadKey(false, key))
        return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(data.getData());
    const auto cipherSize = (int) (data.getSize() - nonceBytes - tagBytes);
    // The extra byte keeps the buffer from being empty when there is no cipher text.
    juce::MemoryBlock plain((size_t) cipherSize + 1);
    auto* out = static_cast<unsigned char*>(plain.getData());
    std::array<unsigned char, tagBytes> tag {};
    std::copy(bytes + nonceBytes + cipherSize, bytes + data.getSize(), tag.begin());

    auto* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
        return std::nullopt;
    int length = 0, finalLength = 0;
    // EVP_DecryptUpdate writes its output before anything is authenticated. The tag is checked in
    // EVP_DecryptFinal_ex, so the output becomes a string only after that succeeds.
    const bool opened = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, (int) nonceBytes, nullptr) == 1
                        && EVP_DecryptInit_ex(context, nullptr, nullptr, key.bytes.data(), bytes) == 1
                        && EVP_DecryptUpdate(context, out, &length, bytes + nonceBytes, cipherSize) == 1
                        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, (int) tagBytes, tag.data()) == 1
                        && EVP_DecryptFinal_ex(context, out + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    std::optional<juce::String> result;
    if (opened && length + finalLength == cipherSize)
        result = juce::String::fromUTF8(reinterpret_cast<const char*>(out), cipherSize);
    // Wiped after a failed check too, since decrypted bytes may already be there.
    OPENSSL_cleanse(plain.getData(), plain.getSize());
    return result;
}
} // namespace

juce::File userProtectionKeyFile()
{
    const auto base = roamingAppDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile("Tovrel").getChildFile("Keys").getChildFile("tokens.key");
}

std::optional<juce::String> protectForUser(const juce::String& text)
{
    // Each function is checked on its own, so a pair with only protect set still unprotects with
    // the key.
    if (seam().protect)
        return seam().protect(text);
    return protectWithKey(text);
}

std::optional<juce::String> unprotectForUser(const juce::String& text)
{
    if (seam().unprotect)
        return seam().unprotect(text);
    return unprotectWithKey(text);
}

UserProtection setUserProtection(UserProtection replacement)
{
    // Passing the returned pair back in restores the earlier state.
    auto previous = std::move(seam());
    seam() = std::move(replacement);
    return previous;
}
} // namespace platform
