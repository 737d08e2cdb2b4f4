/*
 * Checks the exact bytes HttpClient puts on the wire. Each test sends a request through
 * sentOnTheWire, which returns the raw text the server recorded, and then splits it at the blank
 * line into head and body. Header names are counted in lower-cased text, so a duplicate in another
 * case is found too, while exact spelling and order are checked on the untouched text.
 */
#include "t3k/http/HttpClient.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
using quorvane_test::LoopbackHttpServer;

// Sends one request and returns the raw request the server recorded for it.
std::string sentOnTheWire(LoopbackHttpServer& server, t3k::ui::HttpRequest request)
{
    t3k::ui::HttpClient client;
    // The server is reused over several calls, so its log may already hold older requests. If it
    // has not grown past this count, an empty string is returned rather than the previous request.
    const auto before = server.requestCount();
    bool answered = false;
    client.send(std::move(request), [&](t3k::ui::HttpResponse) { answered = true; });
    EXPECT_TRUE(quorvane_test::pumpUntil([&] { return answered; }, 10000));
    const auto log = server.requests();
    return log.size() > before ? log.back() : std::string();
}

// Both need the blank line that ends the head. The +2 keeps the line break of the last header, so
// a search for "\r\nName: value\r\n" matches that one as well.
std::string head(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 2); }
std::string body(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// The request line ends with a space so that "/echo " cannot match a longer path. With
// contentTypeLines at 0 the header must be absent, which shows that no default type is added to a
// body sent without one.
struct WireCase
{
    const char* method;
    const char* body;
    const char* contentType;
    const char* requestLine;
    const char* expectedBody;
    int contentTypeLines;
};

TEST(HttpClientWire, BodyMethodAndContentTypeArriveAsAsked)
{
    LoopbackHttpServer server;
    server.on("/echo", {});

    const WireCase cases[] = {
        { "GET", "", "", "GET /echo ", "", 0 },
        { "POST", "", "", "POST /echo ", "", 0 },              // empty body: no POST data
        { "PUT", "", "application/json", "PUT /echo ", "", 1 },
        { "POST", "grant_type=refresh_token&x=%C3%A9", "application/x-www-form-urlencoded", "POST /echo ", "grant_type=refresh_token&x=%C3%A9", 1 },
        { "PUT", "{\"name\":\"Plexi é\"}", "application/json", "PUT /echo ", "{\"name\":\"Plexi \xC3\xA9\"}", 1 },
        { "POST", "raw", "", "POST /echo ", "raw", 0 },
    };
    for (const auto& c : cases)
    {
        t3k::ui::HttpRequest request;
        request.url = juce::URL::createWithoutParsing(server.url("/echo"));
        request.method = c.method;
        // A plain conversion from const char* expects ASCII in JUCE, so the é in one case has to
        // go through fromUTF8.
        request.body = juce::String::fromUTF8(c.body);
        request.contentType = c.contentType;
        const auto raw = sentOnTheWire(server, request);
        SCOPED_TRACE(std::string(c.method) + " body=" + c.body);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(raw.rfind(c.requestLine, 0), 0u);
        EXPECT_EQ(body(raw), c.expectedBody);
        const auto lowered = juce::String(head(raw)).toLowerCase().toStdString();
        EXPECT_EQ(count(lowered, "\r\ncontent-type:"), (size_t) c.contentTypeLines);
        if (c.contentTypeLines == 1)
        {
            EXPECT_NE(head(raw).find("\r\nContent-Type: " + std::string(c.contentType) + "\r\n"), std::string::npos);
        }
        // An empty body sends no length header at all, for POST and PUT as well as GET.
        if (*c.body == 0)
        {
            EXPECT_EQ(count(lowered, "\r\ncontent-length:"), 0u);
        }
    }
}

TEST(HttpClientWire, HeadersKeepTheirOrderAndALaterKeyInOtherCaseReplacesTheValue)
{
    LoopbackHttpServer server;
    server.on("/h", {});

    t3k::ui::HttpRequest request;
    request.url = juce::URL::createWithoutParsing(server.url("/h"));
    request.headers.set("X-First", "1");
    request.headers.set("Authorization", "Bearer a");
    request.headers.set("X-Third", "3");
    // Same key in another case: the value becomes "Bearer b", while the entry keeps its first
    // spelling and its second place.
    request.headers.set("authorization", "Bearer b");
    const auto raw = head(sentOnTheWire(server, request));

    const auto first = raw.find("\r\nX-First: 1\r\n");
    const auto auth = raw.find("\r\nAuthorization: Bearer b\r\n");
    const auto third = raw.find("\r\nX-Third: 3\r\n");
    // npos is the largest size_t, so a missing X-Third would pass the order checks below if it
    // were not ruled out here.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(auth, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, auth);
    EXPECT_LT(auth, third);
    EXPECT_EQ(count(juce::String(raw).toLowerCase().toStdString(), "authorization:"), 1u);
    EXPECT_EQ(raw.find("Bearer a"), std::string::npos);
}

TEST(HttpClientWire, TheQueryArrivesByteForByte)
{
    LoopbackHttpServer server;
    server.on("/tones", {});
    // Commas, plus signs, empty values and ready-made escapes are forms that parsing and escaping
    // again could alter.
    for (const auto* query : { "?creators=x,y", "?q=a+b", "?a=&b", "?q=%E2%9C%93&sort=-created_at" })
    {
        t3k::ui::HttpRequest request;
        request.url = juce::URL::createWithoutParsing(server.url(std::string("/tones") + query));
        const auto raw = sentOnTheWire(server, request);
        // Matching through the end of the request line also rules out anything appended to the
        // query.
        EXPECT_EQ(raw.rfind(std::string("GET /tones") + query + " HTTP/1.1\r\n", 0), 0u) << query;
    }
}
} // namespace
