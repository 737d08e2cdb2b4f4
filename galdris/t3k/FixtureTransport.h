#pragma once

#include "t3k/http/HttpTransport.h"

#include <juce_core/juce_core.h>

#include <map>

namespace galdris::t3k
{
// The TONE3000 service played from a folder of recorded replies, for tests and screenshots:
// "user.json", the list files, "models_<tone>.json", "tone_<tone>.json". Answers on the calling
// thread before send returns; the method, headers, body and paging of a request are ignored.
class FixtureTransport : public ::t3k::ui::HttpTransport
{
public:
    explicit FixtureTransport(juce::File fixtureFolder);
    ~FixtureTransport() override;

    void send(::t3k::ui::HttpRequest request, std::function<void(::t3k::ui::HttpResponse)> callback) override;

    // The file a request's address is answered from, the part after "/api/v1/" deciding; a
    // default file when no rule matches.
    juce::File fileFor(const juce::String& address) const;

    static constexpr const char* emptyList = R"({"data":[],"page":1,"page_size":10,"total":0,"total_pages":0})";

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE(FixtureTransport)
};

using FixturePictures = std::map<juce::String, juce::File>;

// Every picture the fixture's JSON files name, mapped to its file under "img/": the first image
// of each tone record and each user's avatar. A later mapping of one address wins.
FixturePictures indexFixturePictures(const juce::File& fixtureFolder);

// The pictures of one record. A record id that is not decimal digits, or a username that is not a
// bare file name, maps nothing, so the JSON cannot name a file outside the folder.
void indexFixtureRecord(FixturePictures& pictures, const juce::File& fixtureFolder, const juce::var& record);
} // namespace galdris::t3k
