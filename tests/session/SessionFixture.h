#pragma once

#include "galdris/t3k/Session.h"
#include "platform/web/OpenUrl.h"
#include "t3k/http/CallbackResult.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace session_test
{
using galdris::t3k::Session;
using quorvane_test::LoopbackHttpServer;

// Every token, code and verifier of these tests starts with "SECRET" (the suite's output must hold
// none, so they are compared, never printed).
inline LoopbackHttpServer::Reply reply(int status, std::string body, bool hold = false)
{
    LoopbackHttpServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.hold = hold;
    return r;
}

inline juce::File freshFolder(const std::string& name)
{
    auto folder = juce::File(juce::String(quorvane_test::temporaryHome())).getChildFile("sessions").getChildFile(name);
    folder.deleteRecursively();
    return folder;
}

inline int modeOf(const juce::File& file)
{
    struct stat status {};
    return ::stat(file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 07777) : -1;
}

// The session settings file as another reader sees it.
inline std::unique_ptr<juce::PropertiesFile> settingsAt(const juce::File& folder)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    options.ignoreCaseOfKeyNames = false;
    return std::make_unique<juce::PropertiesFile>(folder.getChildFile(Session::settingsFileName), options);
}

// Tokens left in the file as plain JSON, as an older version wrote them.
inline void storePlainTokens(const juce::File& folder, juce::int64 expiresAt)
{
    (void) folder.createDirectory();
    auto file = settingsAt(folder);
    file->setValue("t3k_tokens", "{\"access_token\": \"SECRET-stored-access\", \"refresh_token\": \"SECRET-stored-refresh\", "
                                 "\"expires_at\": " + juce::String(expiresAt) + "}");
    ASSERT_TRUE(file->save());
}

// A picture of one colour, and pictures as the bytes of their files.
inline juce::Image filled(int width, int height, juce::Colour colour)
{
    juce::Image picture(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    picture.clear(picture.getBounds(), colour);
    return picture;
}

inline std::string fileBytes(const juce::Image& picture, bool jpeg = false)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpg;
    if (! (jpeg ? static_cast<juce::ImageFileFormat&>(jpg) : png).writeImageToStream(picture, out))
        return {};
    return { static_cast<const char*>(out.getData()), out.getDataSize() };
}

// A PNG signature and header declaring width × height, then nothing decodable.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    const auto be32 = [&bytes](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back((char) ((v >> shift) & 0xFF));
    };
    be32(13);
    bytes += "IHDR";
    be32(width);
    be32(height);
    bytes += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    bytes += std::string(64, '\0');
    return bytes;
}

inline juce::int64 anHourFromNow() { return juce::Time::currentTimeMillis() + 3600 * 1000; }

// Counts the session's change messages and the state each one found.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter(Session& s) : session(s) { session.addChangeListener(this); }
    ~ChangeCounter() override { session.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        ++count;
        states.push_back(session.state());
    }

    Session& session;
    int count = 0;
    std::vector<int> states;
};

// The stand-in for the system browser: keeps the addresses it is asked to open.
struct StandInBrowser
{
    StandInBrowser()
    {
        previous = platform::setUrlOpener([this](const juce::String& address) {
            opened.push_back(address);
            return answer;
        });
    }
    ~StandInBrowser() { platform::setUrlOpener(previous); }

    juce::StringPairArray lastQuery() const
    {
        return opened.empty() ? juce::StringPairArray() : t3k::ui::parseQuery(opened.back().fromFirstOccurrenceOf("?", false, false));
    }
    juce::String redirectUri() const { return lastQuery()["redirect_uri"]; }
    juce::String state() const { return lastQuery()["state"]; }
    int port() const { return redirectUri().fromLastOccurrenceOf(":", false, false).getIntValue(); }

    std::vector<juce::String> opened;
    bool answer = true;
    platform::UrlOpener previous;
};

// What the browser does after the sign-in page: a GET of the redirect address with the query.
// Whether the listener answered it.
inline bool sendRedirect(int port, const juce::String& query)
{
    juce::StreamingSocket socket;
    if (port <= 0 || ! socket.connect("127.0.0.1", port, 2000))
        return false;
    const auto request = "GET /?" + query + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    if (socket.write(request.toRawUTF8(), (int) request.getNumBytesAsUTF8()) < 0)
        return false;
    juce::MemoryBlock answer;
    char buffer[1024];
    for (;;)
    {
        if (socket.waitUntilReady(true, 3000) != 1)
            break;
        const int n = socket.read(buffer, (int) sizeof(buffer), false);
        if (n <= 0)
            break;
        answer.append(buffer, (size_t) n);
    }
    return answer.toString().startsWith("HTTP/1.1 200");
}

// A session over the loopback server, opened on a fresh folder of the test's home.
class SessionTest : public ::testing::Test
{
protected:
    void openSession(const std::string& folderName, const juce::String& origin = {})
    {
        folder = freshFolder(folderName);
        openOn(folder, origin);
    }

    void openOn(const juce::File& where, const juce::String& origin = {})
    {
        Session::setServiceForTesting(origin.isNotEmpty() ? origin : juce::String(server.origin()), "tq_test");
        session = Session::shared();
        session->open(where);
    }

    void TearDown() override
    {
        session.reset();
        Session::setServiceForTesting({}, {});
    }

    LoopbackHttpServer server;
    juce::File folder;
    std::shared_ptr<Session> session;
};
} // namespace session_test
