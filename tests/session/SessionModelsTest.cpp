#include "tests/session/SessionFixture.h"

#include <optional>

namespace
{
using namespace session_test;
using quorvane_test::pumpUntil;

std::string pageTarget(int page) { return "/api/v1/models?tone_id=7&page=" + std::to_string(page) + "&page_size=100"; }

// A page of two models numbered after it.
std::string pageBody(int page, const std::string& totalPages)
{
    const auto id = std::to_string(page * 10);
    return R"({"data": [{"id": )" + id + R"(, "name": "m)" + id + R"(", "model_url": "https://models.example/)" + id
           + R"(.nam"}, {"id": ")" + id + R"(1", "name": "n"}])" + (totalPages.empty() ? "" : ", \"total_pages\": " + totalPages) + "}";
}

struct Walk
{
    std::optional<bool> ok;
    std::vector<t3k::ui::Model> models;
    juce::String error;
    int calls = 0;
};

class SessionModels : public SessionTest
{
protected:
    void SetUp() override
    {
        folder = freshFolder("models");
        storePlainTokens(folder, anHourFromNow());
        server.on("/api/v1/user", reply(200, R"({"display_name": "Alice"})"));
        openOn(folder);
    }

    void walk(Walk& w, bool a2Only = false)
    {
        session->modelsPage(7, a2Only, 1, std::make_shared<std::vector<t3k::ui::Model>>(),
                            [&w](bool ok, std::vector<t3k::ui::Model> models, juce::String error) {
                                ++w.calls;
                                w.ok = ok;
                                w.models = std::move(models);
                                w.error = error;
                            });
    }

    std::vector<std::string> modelTargets() const
    {
        std::vector<std::string> targets;
        for (const auto& raw : server.requests())
            if (raw.rfind("GET /api/v1/models", 0) == 0)
                targets.push_back(raw.substr(4, raw.find(' ', 4) - 4));
        return targets;
    }
};

TEST_F(SessionModels, AWalkStopsAtTwentyPages)
{
    for (int page = 1; page <= 25; ++page)
        server.on(pageTarget(page), reply(200, pageBody(page, "25")));
    Walk w;
    walk(w);
    ASSERT_TRUE(pumpUntil([&] { return w.ok.has_value(); }, 20000));
    EXPECT_TRUE(*w.ok);
    EXPECT_TRUE(w.error.isEmpty());
    ASSERT_EQ(w.models.size(), 40u);
    EXPECT_EQ(w.models.front().id, 10);
    EXPECT_EQ(w.models.front().name, "m10");
    EXPECT_EQ(w.models.front().modelUrl, "https://models.example/10.nam");
    EXPECT_EQ(w.models[1].id, 101) << "a text id is read by the client's integer rule";
    EXPECT_TRUE(w.models[1].modelUrl.isEmpty());
    EXPECT_EQ(w.models.back().id, 2001);
    const auto targets = modelTargets();
    ASSERT_EQ(targets.size(), 20u);
    EXPECT_EQ(targets.front(), pageTarget(1));
    EXPECT_EQ(targets.back(), pageTarget(20));
    EXPECT_NE(server.requests().back().find("Authorization: Bearer SECRET-stored-access"), std::string::npos);
}

TEST_F(SessionModels, NoPageCountEndsAfterTheFirstPage)
{
    for (const std::string total : { "0", "", "\"x\"" })
    {
        SCOPED_TRACE(total);
        server.on(pageTarget(1), reply(200, pageBody(1, total)));
        server.on(pageTarget(2), reply(200, pageBody(2, total)));
        const auto before = modelTargets().size();
        Walk w;
        walk(w);
        ASSERT_TRUE(pumpUntil([&] { return w.ok.has_value(); }));
        EXPECT_TRUE(*w.ok);
        EXPECT_EQ(w.models.size(), 2u);
        EXPECT_EQ(modelTargets().size(), before + 1);
    }
}

TEST_F(SessionModels, AFailedPageReportsThePagesBeforeIt)
{
    for (int page = 1; page <= 5; ++page)
        server.on(pageTarget(page), reply(200, pageBody(page, "5")));
    server.on(pageTarget(3), reply(500, "{}"));
    Walk w;
    walk(w);
    ASSERT_TRUE(pumpUntil([&] { return w.ok.has_value(); }));
    EXPECT_FALSE(*w.ok);
    EXPECT_EQ(w.error, "models failed: 500");
    ASSERT_EQ(w.models.size(), 4u);
    EXPECT_EQ(w.models[2].id, 20);
    EXPECT_EQ(modelTargets().size(), 3u);
}

TEST_F(SessionModels, OnlyArchitectureTwoAsksForIt)
{
    server.on(pageTarget(1) + "&architecture=2", reply(200, pageBody(1, "1")));
    Walk w;
    walk(w, true);
    ASSERT_TRUE(pumpUntil([&] { return w.ok.has_value(); }));
    EXPECT_TRUE(*w.ok);
    EXPECT_EQ(modelTargets(), std::vector<std::string>({ pageTarget(1) + "&architecture=2" }));
}

TEST_F(SessionModels, ASessionGoneFirstNeverAnswers)
{
    server.on(pageTarget(1), reply(200, pageBody(1, "3"), true));
    Walk w;
    walk(w);
    ASSERT_TRUE(server.waitForRequests(2, 5000)); // the user and the first page
    session.reset();
    server.release();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    EXPECT_EQ(w.calls, 0);
}

TEST_F(SessionModels, ListsAndTonesPassTheClientsAnswer)
{
    server.on("/api/v1/tones/9", reply(200, R"({"id": 9, "title": "Plexi"})"));
    server.on("/api/v1/tones/created", reply(503, "{}"));
    struct Answer
    {
        std::optional<bool> ok;
        juce::var value;
        juce::String error;
    } tone, list;
    const auto into = [](Answer& a) {
        return [&a](bool ok, juce::var value, juce::String error) {
            a.ok = ok;
            a.value = value;
            a.error = error;
        };
    };
    session->getTone(9, into(tone));
    session->listTones("/api/v1/tones/created?page=1", into(list));
    ASSERT_TRUE(pumpUntil([&] { return tone.ok.has_value() && list.ok.has_value(); }));
    EXPECT_TRUE(*tone.ok);
    EXPECT_EQ(tone.value.getProperty("title", {}).toString(), "Plexi");
    EXPECT_FALSE(*list.ok);
    EXPECT_TRUE(list.value.isVoid());
    EXPECT_EQ(list.error, "listTones failed: 503");
}
} // namespace
