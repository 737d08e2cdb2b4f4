#pragma once

// What the TONE3000 panel's tests share: the real session over a loopback service, a pedal with
// a tray, and the browser sign-in driven through a stand-in browser.

#include "galdris_ui/t3k/T3KPanel.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/session/SessionFixture.h"

#include <memory>

namespace galdris_ui_test
{
using galdris::t3k::Session;
using galdris_ui::T3KPanel;
using session_test::reply;

inline constexpr const char* kTokenPath = "/api/v1/oauth/token";
inline constexpr const char* kUserPath = "/api/v1/user";
inline constexpr const char* kTokenReply =
    R"({"access_token": "SECRET-access-1", "refresh_token": "SECRET-refresh-1", "expires_in": 3600})";

class T3KPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.on(kTokenPath, reply(200, kTokenReply));
        Session::setServiceForTesting(juce::String(server.origin()), "tq_test");
    }

    void TearDown() override
    {
        panel.reset();
        rig.reset();
        Session::setServiceForTesting({}, {});
    }

    // The user route's answer; set before signIn.
    void answerUser(const std::string& body, bool hold = false) { server.on(kUserPath, reply(200, body, hold)); }

    T3KPanel& makePanel(int width = 340, int height = 420)
    {
        panel = std::make_unique<T3KPanel>(rig->processor, kBrass);
        panel->setBounds(0, 0, width, height);
        panel->onBackToLibrary = [this] { ++backToLibrary; };
        panel->onClose = [this] { ++closes; };
        panel->onChange = [this] { ++changes; };
        return *panel;
    }

    Session& session() { return *Session::shared(); }

    // SIGN IN on the splash, then the browser's redirect with the given state (the sent one
    // when empty). Whether the listener answered.
    bool signInThroughBrowser(T3KPanel& p, const juce::String& state = {})
    {
        session_test::StandInBrowser browser;
        p.primaryButton().onClick();
        if (browser.opened.empty())
            return false;
        return session_test::sendRedirect(browser.port(),
                                          "code=SECRET-code-1&state=" + (state.isEmpty() ? browser.state() : state));
    }

    void signIn(T3KPanel& p)
    {
        p.show(T3KPanel::splash);
        ASSERT_TRUE(signInThroughBrowser(p));
        ASSERT_TRUE(quorvane_test::pumpUntil([&] { return p.currentView() == T3KPanel::mine; }));
    }

    size_t requestsTo(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& raw : server.requests())
            n += raw.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
        return n;
    }

    quorvane_test::LoopbackHttpServer server;
    std::unique_ptr<TrayRig> rig = std::make_unique<TrayRig>();
    std::unique_ptr<T3KPanel> panel;
    int backToLibrary = 0, closes = 0, changes = 0;
};

inline juce::Image paintPanel(T3KPanel& p)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(p.getWidth(), 1), juce::jmax(p.getHeight(), 1), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFF0B0E0C));
    p.paintEntireComponent(g, false);
    return image;
}
} // namespace galdris_ui_test
