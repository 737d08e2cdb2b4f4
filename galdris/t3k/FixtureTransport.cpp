/*
 * Replays recorded JSON replies from one folder in place of a web service, and maps the picture
 * addresses in such files to local images. A request's address is cut down to the part after its
 * version prefix, which prefix rules turn into a file name; the file's text becomes the reply
 * body, handed to the callback before send returns. The picture index is separate: it walks the
 * folder's JSON files in name order and passes each record to a helper that adds to one shared
 * map.
 */
#include "galdris/t3k/FixtureTransport.h"

#include "tovrel/ParseJson.h"

#include <algorithm>

namespace galdris::t3k
{
namespace
{
juce::String fileNameFor(const juce::String& rest)
{
    // The rules are tried in order, so the named lists must stand before the general "tones/" rule
    // at the end, which would otherwise take "tones/created" for a tone called "created".
    if (rest.startsWith("user"))
        return "user.json";
    if (rest.startsWith("tones/downloaded"))
        return "downloaded.json";
    if (rest.startsWith("tones/favorited"))
        return "favorited.json";
    if (rest.startsWith("tones/created"))
        return "created.json";
    if (rest.startsWith("tones/search"))
        return rest.contains("format=aida-x") ? "search_aidax.json" : "trending.json";
    if (rest.startsWith("models"))
    {
        // The id ends at the next "&" or at the end of the text: "models?tone_id=7&page=2" gives
        // "models_7.json".
        const auto id = rest.contains("tone_id=")
                            ? rest.fromFirstOccurrenceOf("tone_id=", false, false).upToFirstOccurrenceOf("&", false, false)
                            : juce::String();
        return "models_" + id + ".json";
    }
    if (rest.startsWith("tones/"))
        return "tone_" + rest.fromFirstOccurrenceOf("tones/", false, false).upToFirstOccurrenceOf("?", false, false) + ".json";
    return {};
}

bool isDecimal(const juce::String& text) { return text.isNotEmpty() && text.containsOnly("0123456789"); }

bool isBareName(const juce::String& name)
{
    // createLegalFileName drops characters such as slashes, so a name that holds one comes back
    // changed and is refused: "a/b" becomes "ab".
    return name.isNotEmpty() && ! name.startsWithChar('.') && juce::File::createLegalFileName(name) == name;
}
} // namespace

FixtureTransport::FixtureTransport(juce::File fixtureFolder) : folder(std::move(fixtureFolder)) {}

FixtureTransport::~FixtureTransport() = default;

juce::File FixtureTransport::fileFor(const juce::String& address) const
{
    const auto rest = address.contains("/api/v1/") ? address.fromFirstOccurrenceOf("/api/v1/", false, false) : juce::String();
    const auto name = fileNameFor(rest);
    return name.isEmpty() ? juce::File() : folder.getChildFile(name);
}

void FixtureTransport::send(::t3k::ui::HttpRequest request, std::function<void(::t3k::ui::HttpResponse)> callback)
{
    jassert(callback != nullptr);
    // The query parameters must be included, because the search and models rules read "format" and
    // "tone_id" from them.
    const auto address = request.url.toString(true);
    const auto rest = address.contains("/api/v1/") ? address.fromFirstOccurrenceOf("/api/v1/", false, false) : juce::String();

    ::t3k::ui::HttpResponse response;
    const auto file = fileFor(address);
    if (file != juce::File() && file.existsAsFile())
    {
        response.status = 200;
        response.body = file.loadFileAsString();
    }
    else if (rest.startsWith("tones/") || rest.startsWith("models"))
    {
        response.status = 200; // the panel shows an empty list, not an error
        response.body = emptyList;
    }
    else
    {
        // Reached for a missing "user.json" or an address that no rule matches.
        response.status = 404;
    }
    response.elapsedMs = 0;
    if (callback)
        callback(std::move(response));
}

FixturePictures indexFixturePictures(const juce::File& fixtureFolder)
{
    FixturePictures pictures;
    auto files = fixtureFolder.findChildFiles(juce::File::findFiles, false, "*.json");
    // Sorted, so that which of two mappings of one address wins does not hang on the directory.
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compare(b.getFileName()) < 0;
    });
    for (const auto& file : files)
    {
        const auto value = tovrel::parseJson(file.loadFileAsString());
        // A list reply holds its records in a "data" array; an object without one is taken as a
        // single record.
        if (const auto* data = value.getProperty("data", {}).getArray())
        {
            for (const auto& record : *data)
                indexFixtureRecord(pictures, fixtureFolder, record);
        }
        else if (value.isObject())
        {
            indexFixtureRecord(pictures, fixtureFolder, value);
        }
    }
    return pictures;
}

void indexFixtureRecord(FixturePictures& pictures, const juce::File& fixtureFolder, const juce::var& record)
{
    if (! record.isObject())
        return;
    if (const auto* images = record.getProperty("images", {}).getArray(); images != nullptr && ! images->isEmpty())
    {
        const auto id = record.getProperty("id", {}).toString();
        if (isDecimal(id))
            pictures[images->getFirst().toString()] = fixtureFolder.getChildFile("img").getChildFile("tone_" + id + ".jpg");
    }
    // A record without a user yields empty texts here, so the test below skips it.
    const auto user = record.getProperty("user", {});
    const auto avatar = user.getProperty("avatar_url", {}).toString();
    const auto username = user.getProperty("username", {}).toString();
    if (avatar.isNotEmpty() && isBareName(username))
        pictures[avatar] = fixtureFolder.getChildFile("img").getChildFile("avatar_" + username + ".jpg");
}
} // namespace galdris::t3k
