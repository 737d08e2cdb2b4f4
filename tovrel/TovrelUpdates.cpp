#include "tovrel/TovrelUpdates.h"

#include "platform/files/AppData.h"
#include "platform/files/FileStatus.h"
#include "platform/files/ReplaceFile.h"
#include "platform/web/WebRequest.h"
#include "tovrel/Jobs.h"
#include "tovrel/ParseJson.h"
#include "tovrel/StoppableRequest.h"
#include "tovrel/UpdateStrings.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#ifndef QUORVANE_VERSIONS_URL
#define QUORVANE_VERSIONS_URL ""
#endif

namespace tovrel
{
namespace
{
// The cache is rewritten from what it held; larger than any cache this program writes (the
// document it keeps is capped far below), and a bound on what the message thread reads.
constexpr juce::int64 maxCacheBytes = 4 * TovrelUpdates::maxDocumentBytes;

const juce::Identifier fetchedKey("fetched"), attemptedKey("attempted"), productsKey("products"),
    snoozeKey("snooze"), versionKey("version"), untilKey("until"), urlKey("url"), notesKey("notes"),
    importantKey("important");

juce::String& executablePathOverride()
{
    static juce::String path;
    return path;
}

// A JSON object: juce::var counts arrays as objects too.
bool isJsonObject(const juce::var& value) { return value.getDynamicObject() != nullptr; }

juce::String environment(const char* name) { return juce::SystemStats::getEnvironmentVariable(name, {}); }

juce::String stringMember(const juce::var& object, const juce::Identifier& key)
{
    const auto& value = object[key];
    return value.isString() ? value.toString() : juce::String();
}

// Seconds from the cache file, kept where the clock arithmetic cannot overflow: a double out of
// the int64 range would be undefined to convert, and now - INT64_MIN undefined to subtract.
juce::int64 integerMember(const juce::var& object, const juce::Identifier& key)
{
    constexpr juce::int64 limit = juce::int64(1) << 62;
    const auto& value = object[key];
    if (value.isDouble())
    {
        const double seconds = value;
        return std::isfinite(seconds) ? static_cast<juce::int64>(juce::jlimit(-4.0e18, 4.0e18, seconds)) : 0;
    }
    return value.isInt() || value.isInt64() ? juce::jlimit(-limit, limit, static_cast<juce::int64>(value)) : 0;
}

juce::String processExecutablePath()
{
    if (executablePathOverride().isNotEmpty())
        return executablePathOverride();
    // In a plug-in the host's executable; this module's file when that is unknown.
    auto path = juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileName();
    if (path.isEmpty())
        path = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFileName();
    return path;
}

juce::String versionsUrl()
{
    const auto given = environment("TOVREL_VERSIONS_URL");
    return given.isNotEmpty() ? given : TovrelUpdates::defaultVersionsUrl();
}

// The text of a local regular file no larger than the cap; nothing otherwise (a FIFO would
// block the reader, a huge file is not a versions document or a cache).
std::optional<juce::String> readSmallFile(const juce::File& file, juce::int64 cap)
{
    const auto path = file.getFullPathName().toStdString();
    const auto status = platform::fileStatus(std::filesystem::path(path));
    if (status.kind != platform::FileStatus::regular || status.sizeBytes > cap)
        return std::nullopt;
    juce::FileInputStream stream(file);
    if (! stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock bytes;
    // One byte past the cap tells a file that grew since its status was read.
    if (stream.readIntoMemoryBlock(bytes, static_cast<ssize_t>(cap + 1)) > static_cast<size_t>(cap))
        return std::nullopt;
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

juce::var parsedObject(const juce::String& text)
{
    if (text.isEmpty())
        return {};
    auto value = parseJson(text);
    return isJsonObject(value) ? value : juce::var();
}
} // namespace

TovrelUpdates::TovrelUpdates(juce::String product, juce::String version)
    : productId(std::move(product)), currentVersion(std::move(version))
{
}

bool TovrelUpdates::startAsync(std::function<void(UpdateInfo)> onResult) const
{
    if (isValidatorExecutable(processExecutablePath()) || environment("TOVREL_NO_UPDATE_CHECK").isNotEmpty()
        || ! onResult)
        return false;

    // A build without an address, or a machine with nowhere to keep the cache, checks nothing:
    // without the cache it would download at every start.
    const auto url = versionsUrl();
    const auto file = cacheFile();
    if (url.isEmpty() || file == juce::File())
        return false;

    const auto now = nowSeconds();
    auto cache = readCache(file);
    if (! shouldFetch(cache, now))
    {
        const auto info = infoFromCache(cache, productId, currentVersion, now);
        if (info.available)
            postToMessageThread([onResult, info] { onResult(info); });
        return false;
    }

    // Recorded before anything is downloaded, so a host that fails is retried only hourly.
    cache.getDynamicObject()->setProperty(attemptedKey, now);
    writeCache(file, cache);

    Jobs::run([file, product = productId, current = currentVersion, url, onResult] {
        const auto document = fetch(url);
        if (! isJsonObject(document) || ! isJsonObject(document[productsKey]))
            return;
        auto latest = readCache(file);
        const auto fetchedAt = nowSeconds();
        auto* object = latest.getDynamicObject();
        object->setProperty(fetchedKey, fetchedAt);
        object->setProperty(attemptedKey, fetchedAt);
        object->setProperty(productsKey, document[productsKey]);
        writeCache(file, latest);
        const auto info = infoFromCache(latest, product, current, fetchedAt);
        if (info.available)
            postToMessageThread([onResult, info] { onResult(info); });
    });
    return true;
}

void TovrelUpdates::snooze(const juce::String& offeredVersion) const
{
    const auto file = cacheFile();
    if (file == juce::File())
        return;
    auto cache = readCache(file);
    if (! isJsonObject(cache[snoozeKey]))
        cache.getDynamicObject()->setProperty(snoozeKey, juce::var(new juce::DynamicObject()));
    auto* entry = new juce::DynamicObject();
    entry->setProperty(versionKey, offeredVersion);
    entry->setProperty(untilKey, nowSeconds() + snoozeSeconds);
    cache[snoozeKey].getDynamicObject()->setProperty(juce::Identifier(productId), juce::var(entry));
    writeCache(file, cache);
}

juce::var TovrelUpdates::fetch(const juce::String& url)
{
    if (url.startsWith("/"))
    {
        const auto text = readSmallFile(juce::File(url), maxDocumentBytes);
        return text ? parsedObject(*text) : juce::var();
    }

    platform::WebRequest::Options options;
    options.address = url;
    options.headers.set("User-Agent", strings::userAgent);
    options.timeoutMs = timeoutMs;
    options.redirects = maxRedirects;
    options.chunkBytes = chunkBytes;
    options.maxBytes = maxDocumentBytes;
    platform::WebRequest request(std::move(options));
    // Shut-down cancels the transfer instead of waiting for the network.
    const auto response = performStoppable(request);

    if (response.outcome != platform::WebRequest::Outcome::answered || response.status < 200 || response.status > 299)
        return {};
    return parsedObject(juce::String::fromUTF8(static_cast<const char*>(response.bytes.getData()),
                                               static_cast<int>(response.bytes.getSize())));
}

juce::File TovrelUpdates::cacheFile()
{
    const auto given = environment("TOVREL_UPDATE_CACHE");
    if (given.isNotEmpty())
        return juce::File::isAbsolutePath(given) ? juce::File(given) : juce::File();
    const auto base = platform::roamingAppDataFolder();
    if (base == juce::File())
        return {};
    const auto folder = base.getChildFile("Tovrel");
    folder.createDirectory();
    return folder.getChildFile(cacheFileName);
}

juce::var TovrelUpdates::readCache(const juce::File& file)
{
    if (file != juce::File())
        if (const auto text = readSmallFile(file, maxCacheBytes))
            if (auto value = parsedObject(*text); isJsonObject(value))
                return value;
    return juce::var(new juce::DynamicObject());
}

bool TovrelUpdates::writeCache(const juce::File& file, const juce::var& cache)
{
    if (file == juce::File() || ! isJsonObject(cache))
        return false;
    if (! file.getParentDirectory().createDirectory())
        return false;
    // JUCE writes multi-line JSON with CR LF line ends. A temporary of its own per writer: the
    // message thread and a job may write at once, and the last one wins whole.
    const auto text = juce::JSON::toString(cache, false);
    juce::TemporaryFile temporary(file);
    {
        juce::FileOutputStream stream(temporary.getFile());
        if (! stream.openedOk() || ! stream.writeText(text, false, false, nullptr))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
    }
    return platform::replaceFile(std::filesystem::path(temporary.getFile().getFullPathName().toStdString()),
                                 std::filesystem::path(file.getFullPathName().toStdString()));
}

bool TovrelUpdates::shouldFetch(const juce::var& cache, juce::int64 now)
{
    if (! isJsonObject(cache))
        return true;
    const auto fetched = integerMember(cache, fetchedKey);
    const auto attempted = integerMember(cache, attemptedKey);
    if (isJsonObject(cache[productsKey]) && fetched >= 1 && now - fetched < freshSeconds)
        return false;
    return attempted < 1 || now - attempted >= retrySeconds;
}

UpdateInfo TovrelUpdates::infoFromCache(const juce::var& cache, const juce::String& productId,
                                        const juce::String& currentVersion, juce::int64 now)
{
    UpdateInfo info;
    if (! isJsonObject(cache) || productId.isEmpty())
        return info;
    const auto& products = cache[productsKey];
    if (! isJsonObject(products))
        return info;
    const auto& entry = products[juce::Identifier(productId)];
    if (! isJsonObject(entry))
        return info;

    info.version = stringMember(entry, versionKey);
    info.url = stringMember(entry, urlKey);
    info.notes = stringMember(entry, notesKey);
    info.important = static_cast<bool>(entry[importantKey]);
    if (info.version.isEmpty() || info.url.isEmpty())
        return info;

    const auto offered = parseVersion(info.version), current = parseVersion(currentVersion);
    for (size_t i = 0; i < std::max(offered.size(), current.size()); ++i)
    {
        const int a = i < offered.size() ? offered[i] : 0, b = i < current.size() ? current[i] : 0;
        if (a != b)
        {
            info.available = a > b;
            break;
        }
    }

    const auto& snoozes = cache[snoozeKey];
    if (isJsonObject(snoozes))
    {
        const auto& snoozed = snoozes[juce::Identifier(productId)];
        info.snoozed = isJsonObject(snoozed) && snoozed[versionKey].isString()
                    && snoozed[versionKey].toString() == info.version && now < integerMember(snoozed, untilKey);
    }
    return info;
}

std::vector<int> TovrelUpdates::parseVersion(const juce::String& text)
{
    std::vector<int> parts;
    int number = 0;
    bool inDigits = true; // still inside the part's leading digits
    const auto trimmed = text.trim(); // the pointer below walks this string: it must outlive the loop
    for (auto p = trimmed.getCharPointer();; ++p)
    {
        const auto c = *p;
        if (c == 0 || c == '.')
        {
            parts.push_back(number);
            if (c == 0)
                break;
            number = 0;
            inDigits = true;
            continue;
        }
        if (inDigits && c >= '0' && c <= '9')
        {
            const int digit = static_cast<int>(c - '0');
            number = number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;
        }
        else
            inDigits = false;
    }
    return parts;
}

juce::int64 TovrelUpdates::nowSeconds() { return juce::Time::currentTimeMillis() / 1000; }

void TovrelUpdates::postToMessageThread(std::function<void()> fn)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync(std::move(fn));
}

bool TovrelUpdates::isValidatorExecutable(const juce::String& path)
{
    const auto name = path.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false).toLowerCase();
    return name.contains("auval") || name.contains("vst3_helper") || name.contains("pluginval") || name == "validator.exe"
        || name == "validator";
}

juce::String TovrelUpdates::defaultVersionsUrl() { return QUORVANE_VERSIONS_URL; }

void TovrelUpdates::setExecutablePathForTesting(const juce::String& path) { executablePathOverride() = path; }
} // namespace tovrel
