#pragma once

// What the tests of the TONE3000 panel's tone lists share: a signed-in session over the loopback
// server, pages of tones as the service writes them, and the request targets the server saw.

#include "galdris_ui/t3k/ToneLists.h"
#include "tests/session/SessionFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tone_lists_test
{
using session_test::reply;
using session_test::Session;

// One tone of a page: id, format, and optionally its gear.
inline std::string toneJson(int id, const std::string& format, const std::string& gear = "amp")
{
    return R"({"id": )" + std::to_string(id) + R"(, "title": " Tone )" + std::to_string(id) + R"( ", "format": ")" + format
           + R"(", "gear": ")" + gear + R"(", "models_count": 4, "a2_models_count": 2})";
}

// A page of the service: the tones given, then its paging fields.
inline std::string pageJson(const std::vector<std::string>& tones, int total, int totalPages)
{
    std::string body = R"({"data": [)";
    for (size_t i = 0; i < tones.size(); ++i)
        body += (i > 0 ? ", " : "") + tones[i];
    return body + R"(], "total": )" + std::to_string(total) + R"(, "total_pages": )" + std::to_string(totalPages) + "}";
}

// n tones of one format, numbered from first.
inline std::vector<std::string> tonesFrom(int first, int n, const std::string& format)
{
    std::vector<std::string> tones;
    for (int i = 0; i < n; ++i)
        tones.push_back(toneJson(first + i, format));
    return tones;
}

class ToneListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = session_test::freshFolder("tone-lists");
        session_test::storePlainTokens(folder, session_test::anHourFromNow());
        server.on("/api/v1/user", reply(200, R"({"display_name": "Alice"})"));
        Session::setServiceForTesting(juce::String(server.origin()), "tq_test");
        session = Session::shared();
        session->open(folder);
        makeLists();
    }

    void TearDown() override
    {
        lists.reset();
        session.reset();
        Session::setServiceForTesting({}, {});
    }

    void makeLists()
    {
        lists = std::make_unique<galdris_ui::ToneLists>(session);
        lists->scope = [this] { return scope; };
        lists->onContentChanged = [this] { ++contentChanges; };
        lists->onFailure = [this](const juce::String& text) { note = text; };
    }

    // The targets of the tone-list requests, in arrival order.
    std::vector<std::string> listTargets() const
    {
        std::vector<std::string> targets;
        for (const auto& raw : server.requests())
            if (raw.rfind("GET /api/v1/tones/", 0) == 0)
                targets.push_back(raw.substr(4, raw.find(' ', 4) - 4));
        return targets;
    }

    std::vector<std::string> sortedTargets() const
    {
        auto targets = listTargets();
        std::sort(targets.begin(), targets.end());
        return targets;
    }

    bool waitForTargets(size_t count, int timeoutMs = 5000) const
    {
        return quorvane_test::pumpUntil([&] { return listTargets().size() >= count; }, timeoutMs);
    }

    // Whether nothing is loading any more (every reply handled).
    bool settled() const
    {
        for (const auto& stream : lists->getStreams())
            if (stream.loading)
                return false;
        return ! lists->isLoading();
    }

    std::vector<int> shownIds() const
    {
        std::vector<int> ids;
        for (const auto& tone : lists->tones())
            ids.push_back(tone.id);
        return ids;
    }

    quorvane_test::LoopbackHttpServer server;
    juce::File folder;
    std::shared_ptr<Session> session;
    std::unique_ptr<galdris_ui::ToneLists> lists;
    galdris_ui::ToneLists::Scope scope;
    juce::String note;
    int contentChanges = 0;
};
} // namespace tone_lists_test
