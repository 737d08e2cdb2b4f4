/*
 * Checks that a saved board comes back whole, that older states have their mix values converted
 * once, and that damaged states leave the board usable. The helpers turn a board into bytes, the
 * bytes into XML and the XML back into bytes, so a test can edit one attribute and restore the
 * result into a new board. Board parameters are compared as plain values, the amp pedal by the
 * bytes of its own state. Tests that restore use a separate board for it, so a match cannot come
 * from values already there.
 */
#include "board/MixLawMigration.h"
#include "tests/galdris/GaldrisBlockTestSupport.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/BoardHarness.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using quorvane_test::makeStandaloneBoard;

juce::MemoryBlock stateOf(BoardProcessor& board)
{
    juce::MemoryBlock state;
    board.getStateInformation(state);
    return state;
}

// Gives null when the bytes do not hold JUCE's binary form of XML.
std::unique_ptr<juce::XmlElement> xmlOf(const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
}

juce::MemoryBlock wrap(const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(xml, state);
    return state;
}

void restore(BoardProcessor& board, const juce::MemoryBlock& state)
{
    board.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

juce::MemoryBlock ampBytes(BoardProcessor& board)
{
    juce::MemoryBlock bytes;
    board.galdrisProcessor->getStateInformation(bytes);
    return bytes;
}

// Gives the amp-capture pedal a state of its own: a plain input level and a preset name.
juce::MemoryBlock givePedalState(BoardProcessor& board, float input, const char* preset)
{
    auto& pedal = *board.galdrisProcessor;
    auto* parameter = pedal.parameters.getParameter("input");
    // The host call takes a normalised value, so the plain level is converted first.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(input));
    auto tree = pedal.buildState();
    tree.setProperty("preset", preset, nullptr);
    // The preset name is a property of the state tree and not a parameter, so it goes in by way of
    // a rebuilt tree. The bytes returned are read after this, which lets callers compare them
    // later.
    pedal.applyState(tree);
    return ampBytes(board);
}

// Plain values as the audio thread reads them (switches and positions snapped).
std::vector<float> values(BoardProcessor& board)
{
    // Filled in the board's parameter order, so two boards can be compared entry by entry;
    // parameters without an id are skipped.
    std::vector<float> out;
    for (auto* parameter : board.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            out.push_back(board.parameters.getRawParameterValue(withId->paramID)->load());
    return out;
}

TEST(BoardState, RoundTripRestoresEveryParameterPinsAndTheAmpPedal)
{
    auto original = makeStandaloneBoard();
    // The fixed seed gives the same parameter values in each run.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (auto* parameter : original->getParameters())
        parameter->setValueNotifyingHost(uniform(random));
    for (int kind : { 0, 2, 7 })
        original->setPinned(kind, true);
    const auto amp = givePedalState(*original, 0.3f, "Crunch");

    const auto state = stateOf(*original);
    auto xml = xmlOf(state);
    ASSERT_NE(xml, nullptr);
    // One character per kind, counted from the left: pins on 0, 2 and 7 set the first, third and
    // last.
    EXPECT_EQ(xml->getStringAttribute("pinned"), "10100001");
    EXPECT_EQ(xml->getStringAttribute("mixLawV2"), "2");
    ASSERT_NE(xml->getChildByName("GALDRIS"), nullptr);
    EXPECT_EQ(xml->getChildElement(xml->getNumChildElements() - 1)->getTagName(), "GALDRIS") << "written last";

    auto restored = makeStandaloneBoard();
    restore(*restored, state);
    // Compared without a tolerance: saving and loading must not shift a value even by rounding.
    EXPECT_EQ(values(*restored), values(*original));
    EXPECT_EQ(ampBytes(*restored), amp);
    EXPECT_EQ(restored->galdrisProcessor->currentPreset, juce::String::fromUTF8("Crunch"));
    for (int kind = 0; kind < 8; ++kind)
        EXPECT_EQ(restored->isPinned(kind), kind == 0 || kind == 2 || kind == 7) << kind;

    // Saved again, the state holds exactly one amp-capture child.
    auto again = xmlOf(stateOf(*restored));
    // A restored board holds the child it was given; if saving added another beside it, states
    // would grow with each round trip.
    int galdrisChildren = 0;
    for (auto* child : again->getChildWithTagNameIterator("GALDRIS"))
        galdrisChildren += child != nullptr ? 1 : 0;
    EXPECT_EQ(galdrisChildren, 1);
}

TEST(BoardState, AFreshBoardPlaysTheSavedCaptureAndCabinetWithTheSameLatency)
{
    // Both files are at 44.1 kHz while the board runs at 48 kHz. The latency is required to be
    // above 0 further down, so the later comparison cannot pass with two zeros.
    const auto capture = model_files::writeJson("state44.nam", model_files::identityNam(44100.0));
    const auto cabinet = model_files::writeWav("state44.wav", { { 1.0f, 0.5f } }, 44100.0);
    auto fileOf = [](const std::filesystem::path& path) { return juce::File(juce::String(path.string())); };
    // Runs the message loop for 50 ms, so that work the loads have queued there can finish before
    // the pedal is examined.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); };

    quorvane_test::BoardHarness original(juce::AudioProcessor::wrapperType_VST3);
    auto& pedal = *original.board->galdrisProcessor;
    ASSERT_TRUE(pedal.loadSlotFile(0, fileOf(capture)));
    ASSERT_TRUE(pedal.loadSlotFile(1, fileOf(cabinet)));
    galdris_test::setPlain(pedal, "engaged", 1.0f);
    original.prepare(48000.0, 256);
    settle();
    ASSERT_TRUE(pedal.isActive());
    ASSERT_GT(original.board->getLatencySamples(), 0);
    const auto state = stateOf(*original.board);

    quorvane_test::BoardHarness fresh(juce::AudioProcessor::wrapperType_VST3);
    // Here prepare comes before the state, while the original loaded its files first; both orders
    // must end in the same sound path and latency.
    fresh.prepare(48000.0, 256);
    restore(*fresh.board, state);
    settle();
    const auto& restored = *fresh.board->galdrisProcessor;
    EXPECT_TRUE(restored.isActive());
    EXPECT_EQ(restored.slotPaths, pedal.slotPaths);
    EXPECT_EQ(fresh.board->getLatencySamples(), original.board->getLatencySamples());
    // Saving the restored board must give the same bytes, which covers anything the checks above
    // do not name.
    EXPECT_EQ(stateOf(*fresh.board), state);
}

TEST(BoardState, OlderStatesHalveTheSelmMixOnce)
{
    auto board = makeStandaloneBoard();
    auto xml = xmlOf(stateOf(*board));
    // Without the marker the state counts as an older one, whose mix is still to be halved.
    xml->removeAttribute("mixLawV2");
    for (auto* param : xml->getChildWithTagNameIterator("PARAM"))
    {
        if (param->getStringAttribute("id") == "selm_k3")
            param->setAttribute("value", 0.3);
        if (param->getStringAttribute("id") == "quen_k3")
            param->setAttribute("value", 0.6);
    }

    auto migrated = makeStandaloneBoard();
    restore(*migrated, wrap(*xml));
    EXPECT_NEAR(migrated->parameters.getRawParameterValue("selm_k3")->load(), 0.15f, 1e-6);
    EXPECT_NEAR(migrated->parameters.getRawParameterValue("quen_k3")->load(), 0.6f, 1e-6) << "only the listed ids";
    // The new marker is what keeps a second load from halving 0.15 again to 0.075.
    EXPECT_EQ(xmlOf(stateOf(*migrated))->getStringAttribute("mixLawV2"), "2");

    // Either marker means the value is already converted, so 0.3 must stay 0.3.
    for (const char* marker : { "1", "2" })
    {
        xml->setAttribute("mixLawV2", marker);
        auto kept = makeStandaloneBoard();
        restore(*kept, wrap(*xml));
        EXPECT_NEAR(kept->parameters.getRawParameterValue("selm_k3")->load(), 0.3f, 1e-6) << marker;
    }
}

TEST(BoardState, MigrationIgnoresEmptyIdListsAndMissingValues)
{
    juce::XmlElement root("PARAMS");
    auto* param = root.createNewChildElement("PARAM");
    param->setAttribute("id", "selm_k3");
    migrateMixLaw(root, {});
    // With no ids to convert the root stays unmarked, so a later call with a list still does its
    // work.
    EXPECT_FALSE(root.hasAttribute("mixLawV2"));
    migrateMixLaw(root, { "selm_k3" });
    // The default of -1 tells an attribute that was written as 0 from one that is still absent.
    EXPECT_EQ(param->getDoubleAttribute("value", -1.0), 0.0) << "a missing value reads as 0";
    EXPECT_EQ(root.getStringAttribute("mixLawV2"), "2");
}

// Damaged and hostile states: each row says what must survive. This group also runs under
// AddressSanitizer and UndefinedBehaviorSanitizer.
TEST(BoardStateDamage, DamagedStatesNeverCorruptTheBoard)
{
    auto reference = makeStandaloneBoard();
    // These three settings make the reference differ from a board that restored nothing, so each
    // row can tell which parts came through.
    reference->parameters.getParameter("ravolt_k1")->setValueNotifyingHost(0.25f);
    reference->setPinned(4, true);
    const auto amp = givePedalState(*reference, 0.25f, "known");
    const auto good = stateOf(*reference);
    const auto goodXml = xmlOf(good);

    // One damaged state and what must survive it. The board's parameters and the amp pedal are
    // judged apart, since a bad GALDRIS child must not stop the parameters from loading.
    struct Case
    {
        const char* name;
        // Called in the loop below and not while the table is built, so the states captured by
        // reference must outlive the table.
        std::function<juce::MemoryBlock()> make;
        bool boardRestored; // ravolt_k1 and the pin come from the state
        bool ampRestored;
    };

    // Each edit works on a copy of the good XML, so no row can affect the next.
    auto edited = [&goodXml](std::function<void(juce::XmlElement&)> edit) {
        auto copy = std::make_unique<juce::XmlElement>(*goodXml);
        edit(*copy);
        return wrap(*copy);
    };
    // The value is passed as text, which lets a row write nan or inf just as a damaged state would
    // hold it.
    auto setParam = [](juce::XmlElement& xml, const char* id, const char* value) {
        for (auto* param : xml.getChildWithTagNameIterator("PARAM"))
            if (param->getStringAttribute("id") == id)
                param->setAttribute("value", value);
    };

    const Case cases[] = {
        { "random bytes",
          [] {
              juce::MemoryBlock bytes(4096);
              std::mt19937 random(5);
              for (size_t i = 0; i < bytes.getSize(); ++i)
                  bytes[i] = static_cast<char>(random());
              return bytes;
          },
          false, false },
        { "truncated", [&good] { return juce::MemoryBlock(good.getData(), good.getSize() / 2); }, false, false },
        { "empty", [] { return juce::MemoryBlock(); }, false, false },
        { "foreign root", [&] { return edited([](juce::XmlElement& xml) { xml.setTagName("OTHER"); }); }, false, false },
        { "bad base-64",
          [&] { return edited([](juce::XmlElement& xml) { xml.getChildByName("GALDRIS")->setAttribute("state", "%%%not base64"); }); },
          true, false },
        { "empty base-64",
          [&] { return edited([](juce::XmlElement& xml) { xml.getChildByName("GALDRIS")->setAttribute("state", ""); }); },
          true, false },
        // Found by the reader fuzzer: JUCE's decoder allocates the byte count before the dot as
        // given, so a negative one asked for 2^64 bytes and a large one for gigabytes.
        { "a negative byte count",
          [&] { return edited([](juce::XmlElement& xml) { xml.getChildByName("GALDRIS")->setAttribute("state", "-1.AAAA"); }); },
          true, false },
        { "a byte count past its text",
          [&] { return edited([](juce::XmlElement& xml) { xml.getChildByName("GALDRIS")->setAttribute("state", "2000000000.AAAA"); }); },
          true, false },
        // Also found by it: text that is not UTF-8 overran JUCE's parser, and deep nesting its stack.
        { "not UTF-8",
          [&] {
              auto bytes = wrap(*goodXml);
              // The XML text starts after 8 bytes of header, four for the magic number and four
              // for the length.
              const std::string text(static_cast<const char*>(bytes.getData()) + 8, bytes.getSize() - 8);
              // The searched text is 7 characters long, so this is the first character of the
              // first value.
              const auto at = text.find("value=\"") + 7;
              // The byte 0xC0 cannot occur in valid UTF-8. The 8 turns the position in the text
              // back into one in the whole block.
              static_cast<char*>(bytes.getData())[8 + at] = static_cast<char>(0xC0);
              return bytes;
          },
          false, false },
        { "nested 100000 levels",
          [&] {
              // Leaving out the XML header makes the first closing bracket the end of the root's
              // opening tag, so the nested tags land inside the root.
              auto text = xmlOf(good)->toString(juce::XmlElement::TextFormat().withoutHeader().singleLine()).toStdString();
              std::string deep;
              for (int i = 0; i < 100000; ++i)
                  deep += "<a>";
              text.insert(text.find('>') + 1, deep);
              juce::MemoryBlock bytes;
              // Builds the header by hand around the altered text; the length counts the
              // terminating zero, which is appended as well.
              const std::uint32_t magic = 0x21324356, length = static_cast<std::uint32_t>(text.size() + 1);
              bytes.append(&magic, 4);
              bytes.append(&length, 4);
              bytes.append(text.c_str(), text.size() + 1);
              return bytes;
          },
          false, false },
        { "no GALDRIS",
          [&] { return edited([](juce::XmlElement& xml) { xml.removeChildElement(xml.getChildByName("GALDRIS"), true); }); },
          true, false },
        { "nan value", [&] { return edited([&](juce::XmlElement& xml) { setParam(xml, "master", "nan"); }); }, true, true },
        { "inf value", [&] { return edited([&](juce::XmlElement& xml) { setParam(xml, "master", "inf"); }); }, true, true },
        { "huge value", [&] { return edited([&](juce::XmlElement& xml) { setParam(xml, "master", "1e30"); }); }, true, true },
        { "position 9", [&] { return edited([&](juce::XmlElement& xml) { setParam(xml, "pos2", "9"); }); }, true, true },
        { "position -1", [&] { return edited([&](juce::XmlElement& xml) { setParam(xml, "pos2", "-1"); }); }, true, true },
    };

    for (const auto& c : cases)
    {
        // Each row starts from a new board with its own master and amp state, unlike the
        // reference, so keeping the old state and loading the new one give different results.
        auto board = makeStandaloneBoard();
        board->parameters.getParameter("master")->setValueNotifyingHost(0.5f);
        const auto before = givePedalState(*board, 0.75f, "previous");
        const float masterBefore = board->parameters.getRawParameterValue("master")->load();

        restore(*board, c.make());

        const float drive = board->parameters.getRawParameterValue("ravolt_k1")->load();
        // Comparing two truth values checks both directions: a truncated state must not set the
        // drive to 0.25, and a bad amp child must not prevent it.
        EXPECT_EQ(drive == 0.25f, c.boardRestored) << c.name;
        EXPECT_EQ(board->isPinned(4), c.boardRestored) << c.name;
        EXPECT_EQ(ampBytes(*board) == amp, c.ampRestored) << c.name;
        // A refused amp state must leave the pedal exactly as it was, not half changed or back at
        // its defaults.
        if (! c.ampRestored)
        {
            EXPECT_EQ(ampBytes(*board), before) << c.name << ": kept";
        }

        const float master = board->parameters.getRawParameterValue("master")->load();
        EXPECT_TRUE(std::isfinite(master)) << c.name;
        // The row's name selects this check: of the three names ending in " value", nan and inf
        // remain. Renaming a row can silently drop it.
        if (juce::String(c.name).endsWith(" value") && ! juce::String(c.name).startsWith("huge"))
        {
            EXPECT_EQ(master, masterBefore) << c.name << ": a non-finite value is dropped";
        }
        if (juce::String(c.name) == "huge value")
        {
            // 1e30 is a finite number, so it is not dropped like nan but limited to the top of the
            // range.
            EXPECT_EQ(master, 12.0f) << "clamped to the range";
        }

        // Matters most for the rows that store 9 and -1 for this position: whatever is read must
        // still be a valid engine index.
        const int position = board->engineAtPosition(2);
        EXPECT_GE(position, 0) << c.name;
        EXPECT_LE(position, 7) << c.name;
    }
}
} // namespace
