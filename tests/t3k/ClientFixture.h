/*
 * Wires a client to a loopback server and gives tests the means to store tokens, build replies and
 * take raw requests apart. The client's callbacks capture the fixture's address, so it has to stay
 * where it was built.
 */
#pragma once

#include "t3k/http/HttpClient.h"
#include "t3k/Tone3000Client.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvane_test
{
// A client over the real HTTP client and our loopback server, with an in-memory store and a
// clock the test sets. Every secret here starts with "SECRET" (the suite's output must hold none,
// so tests compare them without printing them).
struct ClientFixture
{
    static constexpr const char* tokenPath = "/api/v1/oauth/token";

    LoopbackHttpServer server;
    t3k::ui::HttpClient http;
    t3k::ui::SettingsStore store;
    // Declared after the server, HTTP client and store because its initialiser uses all three, and
    // members are built in declaration order.
    std::unique_ptr<t3k::ui::Tone3000Client> client =
        std::make_unique<t3k::ui::Tone3000Client>(http, store, juce::String(server.origin()), "tq_test");
    juce::int64 now = 1'700'000'000'000;
    int signedOut = 0, tokensChanged = 0;

    ClientFixture()
    {
        client->clock = [this] { return now; };
        client->onSignedOut = [this] { ++signedOut; };
        client->onTokensChanged = [this](const t3k::ui::Tokens&) { ++tokensChanged; };
    }

    void saveStored(const char* access, const char* refresh, juce::int64 expiresAt)
    {
        client->saveTokens({ access, refresh, expiresAt });
        // Saving fires the change callback too, so the count restarts here and tests see just the
        // changes that follow.
        tokensChanged = 0;
    }

    static LoopbackHttpServer::Reply reply(int status, std::string body, bool hold = false)
    {
        LoopbackHttpServer::Reply r;
        r.status = status;
        r.body = std::move(body);
        r.hold = hold;
        return r;
    }

    static std::string requestLine(const std::string& raw) { return raw.substr(0, raw.find("\r\n")); }
    // Keeps the line break after the last header, so that hasHeader, which looks for a line with a
    // break on both sides, can match the last one too.
    static std::string head(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n") + 2); }
    static std::string body(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }
    static bool hasHeader(const std::string& raw, const std::string& line) { return head(raw).find("\r\n" + line + "\r\n") != std::string::npos; }
    static bool hasHeaderNamed(const std::string& raw, const std::string& name)
    {
        // Header names are case-insensitive in HTTP, so both sides are lowered; the leading break
        // and the colon make the whole name match.
        return juce::String(head(raw)).toLowerCase().contains("\r\n" + juce::String(name).toLowerCase() + ":");
    }

    std::vector<std::string> requestLines() const
    {
        std::vector<std::string> lines;
        for (const auto& raw : server.requests())
            lines.push_back(requestLine(raw));
        return lines;
    }
};
} // namespace quorvane_test
