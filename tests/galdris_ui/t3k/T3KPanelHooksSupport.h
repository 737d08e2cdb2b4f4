#pragma once

// What the TONE3000 panel's hook tests share: the standard output caught in a pipe, the report
// lines split and read back through patterns built from their printf formats, and a pedal with
// a tray whose panel gets the hook variables, over the offline fixture or the loopback service.

#include "galdris/t3k/Session.h"
#include "galdris_ui/t3k/T3KPanel.h"
#include "tests/galdris_ui/face/FaceUiSupport.h"
#include "tests/galdris_ui/t3k/TonePageSupport.h"
#include "tests/galdris_ui/tray/TrayTestSupport.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace galdris_ui_test
{
using galdris_ui::T3KPanel;

// The report formats as the panel's reader expects them, kept here apart from the code.
inline constexpr const char* kTapFormat =
    "Z34TAP %s | preview files %d:%s | library:%s | tray %s view %s scrollY %d | slot plays [%s]%s | ADD %s, "
    "ALL [%s] %s | list bottom %d, note top %d\n";
inline constexpr const char* kListFormat =
    "Z34LIST %s | rows %d, row %d pt, view %d pt, content %d pt, whole rows shown %d | fade bottom %s, top %s "
    "(%.0f pt) | picture %d pt\n";

// A whole-line pattern from a printf format: every conversion becomes a group (%s any text, %d
// and %.0f an integer), everything else stands for itself. The trailing line break is left out.
inline std::regex formatPattern(const std::string& format)
{
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i)
    {
        if (format.compare(i, 2, "%s") == 0)
        {
            pattern += "(.*)";
            ++i;
        }
        else if (format.compare(i, 2, "%d") == 0)
        {
            pattern += "(-?\\d+)";
            ++i;
        }
        else if (format.compare(i, 4, "%.0f") == 0)
        {
            pattern += "(-?\\d+)";
            i += 3;
        }
        else if (format[i] == '\n')
        {
        }
        else
        {
            if (std::string("\\^$.|?*+()[]{}").find(format[i]) != std::string::npos)
                pattern += '\\';
            pattern += format[i];
        }
    }
    return std::regex(pattern);
}

// The fields of a report line, or none when it does not match its format.
inline std::vector<std::string> reportFields(const std::string& line)
{
    static const auto tap = formatPattern(kTapFormat);
    static const auto list = formatPattern(kListFormat);
    std::smatch match;
    if (! std::regex_match(line, match, tap) && ! std::regex_match(line, match, list))
        return {};
    std::vector<std::string> fields;
    for (size_t i = 1; i < match.size(); ++i)
        fields.push_back(match[i].str());
    return fields;
}

inline std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start)); // a line without its break is kept, to fail the format
    return lines;
}

// The labels of the report calls, in order; every call prints a Z34TAP and then a Z34LIST line
// with the same label, each matching its format.
inline std::vector<std::string> reportLabels(const std::string& text)
{
    std::vector<std::string> labels;
    const auto lines = linesOf(text);
    EXPECT_EQ(lines.size() % 2, 0u) << text;
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
    {
        const auto tap = reportFields(lines[i]);
        const auto list = reportFields(lines[i + 1]);
        EXPECT_TRUE(lines[i].rfind("Z34TAP ", 0) == 0 && tap.size() == 14) << lines[i];
        EXPECT_TRUE(lines[i + 1].rfind("Z34LIST ", 0) == 0 && list.size() == 10) << lines[i + 1];
        if (tap.empty() || list.empty())
            continue;
        EXPECT_EQ(tap[0], list[0]) << "one label per call, in both lines";
        labels.push_back(tap[0]);
    }
    return labels;
}

// The two lines of the call with this label (the first such call): the fields of each.
struct Report
{
    std::vector<std::string> tap, list;
};

inline Report reportAt(const std::string& text, const std::string& label)
{
    const auto lines = linesOf(text);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        auto tap = reportFields(lines[i]);
        if (lines[i].rfind("Z34TAP ", 0) == 0 && tap.size() == 14 && tap[0] == label)
            return { std::move(tap), reportFields(lines[i + 1]) };
    }
    ADD_FAILURE() << "no report labelled " << label << " in:\n" << text;
    return { std::vector<std::string>(14), std::vector<std::string>(10) };
}

// Standard output, file descriptor 1, into a pipe until finish: read back without a thread, so
// a test drains it while it waits (the pipe never fills). Nothing but the panel may print while
// it catches, so expectations are checked after finish.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        if (::pipe(ends) != 0)
            return;
        (void) ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        (void) ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
        saved = ::dup(STDOUT_FILENO);
        (void) ::dup2(ends[1], STDOUT_FILENO);
    }
    ~StdoutCapture() { (void) finish(); }

    void drain()
    {
        if (ends[0] < 0)
            return;
        std::fflush(stdout);
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            caught.append(buffer, (size_t) n);
    }

    const std::string& text()
    {
        drain();
        return caught;
    }

    // Puts standard output back; everything caught.
    const std::string& finish()
    {
        if (saved >= 0)
        {
            drain();
            (void) ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
            saved = -1;
            ::close(ends[1]);
            drain();
            ::close(ends[0]);
            ends[0] = ends[1] = -1;
        }
        return caught;
    }

private:
    int ends[2] = { -1, -1 };
    int saved = -1;
    std::string caught;
};

using Variables = std::vector<std::pair<const char*, const char*>>;

// A pedal with a tray for slot 0 whose start-up hooks run with the given variables (and the
// offline fixture folder unless the loopback service is asked for).
struct HooksRig : TrayRig
{
    HooksRig(std::initializer_list<std::pair<const char*, const char*>> variables, bool overLoopback = false)
        : HooksRig(Variables(variables), overLoopback)
    {
    }

    HooksRig(const Variables& variables, bool overLoopback)
    {
        if (overLoopback)
        {
            // Signed in with a stored token: the session is open before the panel asks for it.
            server.on("/api/v1/user", reply(200, R"({"username": "player"})"));
            const auto folder = session_test::freshFolder("hooks-session");
            session_test::storePlainTokens(folder, session_test::anHourFromNow());
            galdris::t3k::Session::setServiceForTesting(server.origin(), "tq_test");
            session = galdris::t3k::Session::shared();
            session->open(folder);
        }
        else
        {
            fixture = writeFixture();
            EXPECT_NE(fixture, juce::File());
            scoped.push_back(std::make_unique<ScopedVariable>(galdris::t3k::Session::fixtureVariable,
                                                              fixture.getFullPathName().toRawUTF8()));
        }
        for (const auto& [name, value] : variables)
            scoped.push_back(std::make_unique<ScopedVariable>(name, value));
    }

    ~HooksRig()
    {
        tray.reset(); // the panel, and with it the session, before the service goes
        session.reset();
        galdris::t3k::Session::setServiceForTesting({}, {});
    }

    // Serves a tone and its models; the listed models' files are held until released.
    void serveTone(int id, const std::vector<int>& modelIds, const std::vector<int>& held = {})
    {
        server.on("/api/v1/tones/" + std::to_string(id), reply(200, toneJson(id, "nam")));
        server.on(modelsQuery(id, true), reply(200, modelsJson(server, modelIds)));
        for (const int model : modelIds)
        {
            const bool hold = std::find(held.begin(), held.end(), model) != held.end();
            server.on("/m/" + std::to_string(model) + ".nam", reply(200, captureBytes("Model " + std::to_string(model)), hold));
        }
    }

    // Opens the tray as the face's hook does and runs its hooks, catching what they print.
    void start()
    {
        capture = std::make_unique<StdoutCapture>();
        tray->openForSlot(0);
        tray->applyTestHooks();
    }

    // Pumps the message loop until the output holds a report with the label.
    bool waitForReport(const std::string& label, int capMs = 5000)
    {
        const auto line = "Z34LIST " + label + " | ";
        return quorvane_test::pumpUntil([&] { return capture->text().find(line) != std::string::npos; }, capMs);
    }

    bool waitUntilTapsEnd(int capMs = 5000)
    {
        return quorvane_test::pumpUntil([&] { return panel().hookTapMode() == 0; }, capMs);
    }

    const std::string& finish() { return capture->finish(); }

    T3KPanel& panel() { return *tray->getPanel(); }
    bool libraryKeeps(std::int64_t modelId) const
    {
        return ! processor.library.findDownloaded("tone3000", modelId).empty();
    }

    quorvane_test::LoopbackHttpServer server;
    std::shared_ptr<galdris::t3k::Session> session;
    juce::File fixture;
    std::vector<std::unique_ptr<ScopedVariable>> scoped;
    std::unique_ptr<StdoutCapture> capture;
};
} // namespace galdris_ui_test
