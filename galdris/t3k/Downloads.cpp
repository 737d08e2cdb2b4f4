/*
 * Takes a model from its web address into the library in separate steps that hand plain values to
 * each other. downloadBytes fetches the whole body into memory and reports any failure inside its
 * DownloadResult, which storeDownload accepts as it is, so a failed download ends there with its
 * own message. downloadFileName and makeStagingFolder supply the name and folder that storing
 * needs. The override of the size limit is the one variable this code keeps between calls.
 */
#include "galdris/t3k/Downloads.h"

#include "galdris/models/LoadFile.h"
#include "galdris/t3k/SessionMessages.h"
#include "platform/files/ReplaceFile.h"
#include "platform/web/WebAddress.h"
#include "platform/web/WebRequest.h"
#include "tovrel/StoppableRequest.h"

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

#ifndef QUORVANE_T3K_TOKEN_HOSTS
#define QUORVANE_T3K_TOKEN_HOSTS ""
#endif

namespace galdris::t3k
{
namespace
{
namespace fs = std::filesystem;
namespace messages = session_messages;

// Negative means no override, so 0 is a real limit. Atomic because a download thread may read it
// while another thread sets it.
std::atomic<juce::int64> limitSeam { -1 };

DownloadResult failed(juce::String error, int status = 0)
{
    DownloadResult result;
    result.status = status;
    result.error = std::move(error);
    return result;
}

// The hosts the build lets the token go to besides the service, lower case.
juce::StringArray tokenHosts()
{
    juce::StringArray hosts;
    hosts.addTokens(juce::String(QUORVANE_T3K_TOKEN_HOSTS).toLowerCase(), ";, ", "");
    hosts.removeEmptyStrings();
    return hosts;
}

// The extension of the address's path (no query, no fragment), lower case; empty without one.
juce::String addressExtension(const juce::String& url)
{
    auto path = url.fromFirstOccurrenceOf("://", false, false);
    // The path starts at the first slash after the scheme, so the dots of a bare host name are not
    // taken for an extension.
    path = path.containsChar('/') ? path.fromFirstOccurrenceOf("/", true, false) : juce::String();
    path = path.upToFirstOccurrenceOf("?", false, false).upToFirstOccurrenceOf("#", false, false);
    // Only the last segment counts: "/v1.2/lead" has no extension, "/v1.2/lead.NAM" gives ".nam".
    const auto last = path.fromLastOccurrenceOf("/", false, false);
    return last.containsChar('.') ? last.fromLastOccurrenceOf(".", true, false).toLowerCase() : juce::String();
}

// text cut to at most maxBytes bytes of UTF-8, at a character boundary.
juce::String cutToBytes(const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() <= maxBytes)
        return text;
    juce::String cut;
    size_t used = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // The size is checked before the character is added, so it goes in whole or not at all:
        // with one byte left, a two-byte "é" ends the cut.
        const auto size = juce::CharPointer_UTF8::getBytesRequiredFor(*p);
        if (used + size > maxBytes)
            break;
        used += size;
        cut += juce::String::charToString(*p);
    }
    return cut;
}

// Writes to a ".part" neighbour first and moves it into place only when complete, so a
// half-written body never appears under the final name.
bool writeWhole(const fs::path& file, const juce::MemoryBlock& bytes)
{
    auto temporary = file;
    temporary += ".part";
    std::error_code ignored;
    fs::remove(temporary, ignored); // a leftover of this folder only: it is ours alone
    // O_EXCL makes the open fail if anything already stands at this name, a symbolic link
    // included, so the bytes cannot land in an existing file. Mode 0600 keeps the file to its
    // owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = platform::writeAll(fd, static_cast<const char*>(bytes.getData()), bytes.getSize());
    // close stands first in the condition so that the descriptor is released even after a failed
    // write; its own error counts too, since a file system may report a write failure only then.
    written = (::close(fd) == 0) && written;
    if (written && platform::replaceFile(temporary, file))
        return true;
    fs::remove(temporary, ignored);
    return false;
}
} // namespace

juce::int64 downloadLimit()
{
    const auto seam = limitSeam.load();
    return seam >= 0 ? seam : (juce::int64) galdris::detail::maxModelFileBytes;
}

void setDownloadLimitForTesting(juce::int64 bytes) { limitSeam = bytes; }

bool sendsTokenTo(const juce::String& url, const juce::String& service)
{
    // An address that does not parse gets no token.
    const auto target = platform::WebAddress::parse(url);
    if (! target)
        return false;
    if (const auto origin = platform::WebAddress::parse(service); origin && target->sameOrigin(*origin))
        return true;
    // Beyond the service's own origin both conditions must hold: an https address and a listed
    // host. The whole name is compared, so a subdomain needs its own entry.
    return target->scheme() == "https" && tokenHosts().contains(target->host());
}

DownloadResult downloadBytes(const juce::String& url, const juce::String& token, const juce::String& service)
{
    // Refused before any request: "file:" or a private address would be read as the model.
    const bool allowed = service.isNotEmpty() ? platform::isAllowedWebAddress(url, service)
                                              : platform::isAllowedWebAddress(url);
    if (! allowed)
        return failed(messages::unreachable);

    platform::WebRequest::Options options;
    options.address = url;
    options.origin = service;
    options.timeoutMs = downloadTimeoutMs;
    options.redirects = downloadRedirects;
    options.chunkBytes = downloadChunkBytes;
    options.maxBytes = downloadLimit();
    // When the token may not go to this address the request is still made, just without the
    // header.
    if (token.isNotEmpty() && sendsTokenTo(url, service))
        options.headers.set("Authorization", "Bearer " + token);

    platform::WebRequest request(std::move(options));
    auto response = tovrel::performStoppable(request);

    using Outcome = platform::WebRequest::Outcome;
    // The outcome is settled before the status is looked at, because a transfer that broke off may
    // already carry a 200.
    switch (response.outcome)
    {
        case Outcome::stopped:
            return failed(messages::downloadStopped, response.status);
        case Outcome::tooLarge:
            return failed(messages::fileTooLarge, response.status);
        case Outcome::refused:
        case Outcome::noConnection:
        case Outcome::cutOff:
            return failed(messages::unreachable, response.status);
        case Outcome::answered:
            break;
    }
    if (response.status < 200 || response.status > 299)
        return failed(messages::downloadRefused(response.status), response.status);
    // A 2xx answer without a body, such as a 204, is a failure too, so ok always comes with at
    // least one byte.
    if (response.bytes.isEmpty())
        return failed(messages::emptyFile, response.status);
    DownloadResult result;
    result.ok = true;
    result.status = response.status;
    result.bytes = std::move(response.bytes);
    return result;
}

juce::String downloadFileName(const juce::String& modelName, const juce::String& modelUrl)
{
    auto ext = addressExtension(modelUrl);
    // An address ending in anything else, or without an extension, is named as a NAM capture.
    if (ext != ".nam" && ext != ".wav" && ext != ".aidax" && ext != ".json")
        ext = ".nam";
    auto base = juce::File::createLegalFileName(modelName.trim());
    if (base.isEmpty())
        base = messages::unnamedCapture;

    // Linux names hold 255 bytes; the stem is cut so that the extension always survives.
    const bool hasExt = base.endsWithIgnoreCase(ext);
    // A name that already ends in the extension keeps its own spelling: "Lead.NAM" stays so
    // instead of becoming "Lead.NAM.nam". A 250-letter ASCII name with ".nam" added is cut to 196
    // bytes of stem plus 4, which makes 200.
    const auto stem = hasExt ? base.dropLastCharacters(ext.length()) : base;
    const auto tail = hasExt ? base.getLastCharacters(ext.length()) : ext;
    return cutToBytes(stem, (size_t) maxDownloadNameBytes - tail.getNumBytesAsUTF8()) + tail;
}

fs::path makeStagingFolder(const fs::path& libraryParent)
{
    std::error_code error;
    const auto parent = libraryParent / downloadFolderName;
    fs::create_directories(parent, error);
    if (error || ! fs::is_directory(parent, error))
        return {};
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        // Padding gives each name 16 hex digits: 0x2a becomes fourteen zeros and "2a".
        const auto name = juce::String::toHexString(random.nextInt64()).paddedLeft('0', 16);
        const auto folder = parent / name.toStdString();
        // Made here and now, so another process's download never shares it.
        if (fs::create_directory(folder, error) && ! error)
            return folder;
    }
    return {};
}

ImportResult storeDownload(const Library& library, const DownloadResult& result, const juce::String& fileName,
                           const juce::String& pack, const fs::path& folder)
{
    ImportResult imported;
    if (! result.ok)
    {
        imported.error = result.error.toStdString();
        return imported;
    }
    std::error_code ignored;
    if (! folder.empty())
        fs::create_directories(folder, ignored);
    const auto file = folder / galdris::pathFromUtf8(fileName.toStdString());
    // An empty folder, which makeStagingFolder returns on failure, is reported as a failed write;
    // without this test the file would go to the working directory.
    if (folder.empty() || ! writeWhole(file, result.bytes))
    {
        imported.error = messages::notWritten;
        return imported;
    }
    imported = library.importFile(file, pack.toStdString());
    // Removal has to follow the import, which reads the file. The folder itself stays.
    fs::remove(file, ignored);
    return imported;
}

SourceInfo toneMetadata(const ::t3k::ui::Tone& tone, const ::t3k::ui::Model& model)
{
    SourceInfo source;
    source.service = "tone3000";
    source.toneId = tone.id;
    source.modelId = model.id;
    source.toneTitle = tone.title.trim().toStdString();
    // Without a user both creator fields keep their defaults; with one, an empty display name
    // falls back to the user name.
    if (tone.user.has_value())
    {
        source.creator = tone.user->username.toStdString();
        source.creatorName = (tone.user->displayName.isNotEmpty() ? tone.user->displayName : tone.user->username).toStdString();
    }
    source.gear = tone.gear.toStdString();
    source.format = tone.format.toStdString();
    // Read from the tone's raw data; a missing property gives an empty text.
    source.license = tone.raw.getProperty("license", {}).toString().toStdString();
    source.url = tone.url.toStdString();
    if (! tone.images.empty())
        source.image = tone.images.front().toStdString();
    return source;
}
} // namespace galdris::t3k
