/*
 * Checks how a NAM document is read and which kind of error comes from which stage. Most inputs
 * are JSON text with one part varied, passed to parseNamDocument, while the file tests go through
 * readNamDocument. Structural faults must throw a NamValidationError during parsing, whereas
 * faults in the weights let parsing succeed and surface at the weights() call. For that reason the
 * weight tests parse outside their try blocks. Where fixtures are compared in full, nlohmann::json
 * parses the same file as an independent reference.
 */
#include "neural/nam/NamDocument.h"
#include "tests/neural/nam/NamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
using neural::NamValidationError;
using neural::parseNamDocument;

// Both weights are exact in binary, so they can be compared as floats without a tolerance. The
// text has no metadata and no sample_rate, which lets the first test check what absent fields
// give.
const std::string minimal = R"({"version": "0.5.4", "architecture": "Linear",
    "config": {"receptive_field": 2, "bias": false}, "weights": [0.5, 0.25]})";

TEST(NamDocument, ReadsTheFieldsOfAValidDocument)
{
    const auto document = parseNamDocument(minimal);
    EXPECT_EQ(document.version(), "0.5.4");
    EXPECT_EQ(document.architecture(), "Linear");
    EXPECT_EQ(document.config().at("receptive_field"), 2);
    EXPECT_TRUE(document.metadata().is_null());
    EXPECT_EQ(document.weights(), (std::vector<float>{0.5f, 0.25f}));
    // -1.0 stands for "no rate given", while a missing loudness is an empty optional and missing
    // metadata reads as JSON null.
    EXPECT_EQ(document.expectedSampleRate(), -1.0);
    EXPECT_FALSE(document.loudness().has_value());
}

TEST(NamDocument, RefusesWhatIsNotANamDocumentWithItsValidationError)
{
    // The cases fail at three depths: text that is no complete JSON, valid JSON whose root is no
    // object, and objects that lack a single required key. Since each of the last four drops a
    // different key, no check can hide behind another.
    const struct
    {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"{\"version\": ", "truncated JSON"},
        {"{version: 1}", "invalid JSON"},
        {"[1, 2, 3]", "root is an array"},
        {"42", "root is a number"},
        {"\"text\"", "root is a string"},
        {R"({"architecture": "Linear", "config": {}, "weights": []})", "no version"},
        {R"({"version": "0.5.4", "config": {}, "weights": []})", "no architecture"},
        {R"({"version": "0.5.4", "architecture": "Linear", "weights": []})", "no config"},
        {R"({"version": "0.5.4", "architecture": "Linear", "config": {}})", "no weights"},
    };
    for (const auto& c : cases)
        EXPECT_THROW(parseNamDocument(c.text), NamValidationError) << c.why;
}

TEST(NamDocument, MissingOrUnreadableFilesAreValidationErrors)
{
    EXPECT_THROW(neural::readNamDocument("/nonexistent/capture.nam"), NamValidationError);
    // A directory exists but holds no document, so this covers a path that is found and still
    // cannot be read.
    EXPECT_THROW(neural::readNamDocument(std::filesystem::temp_directory_path()), NamValidationError);
}

TEST(NamDocument, ReadsOnlyTheFirstJsonValueOfTheFile)
{
    // The tail holds a second object, a bare word and a control byte. None of it may cause an
    // error or change the two weights already read.
    const auto document = parseNamDocument(minimal + "\n{\"trailing\": true} garbage \x01");
    EXPECT_EQ(document.weights().size(), 2u);

    const auto path = std::filesystem::temp_directory_path() / "nam_document_trailing.nam";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(path) << minimal << "}}} not json";
    EXPECT_EQ(neural::readNamDocument(path).architecture(), "Linear");
    std::filesystem::remove(path);
}

TEST(NamDocument, WeightsThatAreNotAnArrayGiveTheJsonLibrarysTypeError)
{
    // Each replacement is valid JSON of another type, so the document parses and the fault shows
    // first when weights() is called.
    for (const char* weights : {"{}", "\"0.5\"", "7", "null", "true"})
    {
        const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
                                                  "weights": )" + std::string(weights) + "}");
        try
        {
            (void) document.weights();
            ADD_FAILURE() << weights << " passed as weights";
        }
        catch (const nlohmann::json::type_error& error)
        {
            // The library appends the name of the actual type to this text, so the check stops
            // before it and serves all five cases.
            EXPECT_NE(std::string(error.what()).find("type must be array, but is "), std::string::npos) << error.what();
        }
    }
}

TEST(NamDocument, AWeightThatIsNoFloatIsAWeightStreamError)
{
    // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so it counts as no
    // float just like a string, a nested array or a boolean.
    for (const char* weights : {"[1, \"2\"]", "[1e39]", "[-1e39, 0]", "[[1], 2]", "[1, {}]", "[null]", "[true]"})
    {
        const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
                                                  "weights": )" + std::string(weights) + "}");
        try
        {
            (void) document.weights();
            ADD_FAILURE() << weights << " passed as weights";
        }
        catch (const NamValidationError&)
        {
            // This handler stands before the one for std::runtime_error so that a validation error
            // is told apart even if it is a runtime error as well.
            ADD_FAILURE() << "a validation error for " << weights;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("weight stream"), std::string::npos) << error.what();
            // The exception is caught by its base class, so the cast checks that the object thrown
            // really is the more specific damaged-stream type.
            EXPECT_NE(dynamic_cast<const neural::NamDamagedStream*>(&error), nullptr) << error.what();
        }
    }
    // The largest float and integers far beyond int32 are fine.
    const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
                                              "weights": [3.4028234e38, -3.4028234e38, 12345678901234, 0]})");
    // Just the count is checked, because 12345678901234 needs more digits than a float holds and
    // is rounded.
    EXPECT_EQ(document.weights().size(), 4u);
}

TEST(NamDocument, ExpectedRateIsAPositiveTopLevelSampleRateOrNone)
{
    // Integers and fractions both count as rates. Zero, negative numbers and other types are no
    // errors but read as -1.0, the same as a missing rate.
    const struct
    {
        const char* rate;
        double expected;
    } cases[] = {{"48000", 48000.0}, {"44100.0", 44100.0}, {"96000", 96000.0}, {"0", -1.0},
                 {"-48000", -1.0},   {"\"48000\"", -1.0},  {"null", -1.0},   {"[48000]", -1.0}};
    for (const auto& [rate, expected] : cases)
    {
        const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
            "weights": [], "sample_rate": )" + std::string(rate) + "}");
        EXPECT_EQ(document.expectedSampleRate(), expected) << rate;
    }
    // No default of 48 kHz: the standard capture gives no rate and plays at the host's.
    EXPECT_EQ(neural::readNamDocument(nam_test::fixture("standard.nam")).expectedSampleRate(), -1.0);
    EXPECT_EQ(neural::readNamDocument(nam_test::fixture("wavenet_tiny.nam")).expectedSampleRate(), 48000.0);
}

TEST(NamDocument, LoudnessIsAFiniteMetadataNumber)
{
    // Metadata of the wrong shape, such as an array or a string, must not throw; it just gives no
    // loudness. The loudness column is unused where has is false.
    const struct
    {
        const char* metadata;
        bool has;
        double loudness;
    } cases[] = {{R"({"loudness": -18.5})", true, -18.5}, {R"({"loudness": -20})", true, -20.0},
                 {R"({"loudness": "-18"})", false, 0.0},  {R"({"loudness": null})", false, 0.0},
                 {R"({"name": "x"})", false, 0.0},        {R"([-18])", false, 0.0},
                 {R"("loud")", false, 0.0}};
    for (const auto& c : cases)
    {
        const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
            "weights": [], "metadata": )" + std::string(c.metadata) + "}");
        EXPECT_EQ(document.loudness().has_value(), c.has) << c.metadata;
        if (c.has)
        {
            EXPECT_EQ(*document.loudness(), c.loudness);
        }
    }
    // From the fixture's own metadata, as the file gives it.
    std::ifstream file(nam_test::fixture("wavenet_tiny.nam"));
    const auto reference = nlohmann::json::parse(file);
    const auto tiny = neural::readNamDocument(nam_test::fixture("wavenet_tiny.nam"));
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(tiny.loudness().has_value());
    EXPECT_EQ(*tiny.loudness(), reference["metadata"]["loudness"].get<double>());
    EXPECT_EQ(tiny.metadata(), reference["metadata"]);
    EXPECT_FALSE(neural::readNamDocument(nam_test::fixture("standard.nam")).loudness().has_value());
}

TEST(NamDocument, TheTreeHoldsEverythingButTheWeightsArray)
{
    std::ifstream file(nam_test::fixture("wavenet_gated.nam"));
    auto reference = nlohmann::json::parse(file);
    const auto document = neural::readNamDocument(nam_test::fixture("wavenet_gated.nam"));
    EXPECT_EQ(document.weights(), reference["weights"].get<std::vector<float>>());
    // The tree keeps the weights key with null in place of the array, so the reference needs the
    // same change. It comes after the comparison above, which still reads the array.
    reference["weights"] = nullptr;
    EXPECT_EQ(document.root(), reference);
}

TEST(NamDocument, HostileNestingAndBulkAreValidationErrors)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": )" + deep
                                  + R"(, "weights": []})"),
                 NamValidationError);
    // Deep nesting inside the weights costs no tree and is a weight fault.
    const auto document = parseNamDocument(R"({"version": "0.5.4", "architecture": "Linear", "config": {},
        "weights": [)" + deep + "]}");
    // The same nesting that is refused in config above passes parsing here and fails when the
    // weights are read.
    EXPECT_THROW((void) document.weights(), std::runtime_error);

    std::string bulk = R"({"version": "0.5.4", "architecture": "Linear", "config": {}, "weights": [], "junk": [)";
    // The loop and the closing line add 600001 empty objects, about 1.8 MB of well-formed JSON, so
    // the refusal cannot come from a syntax error.
    for (int i = 0; i < 600000; ++i)
        bulk += "{},";
    bulk += "{}]}";
    EXPECT_THROW(parseNamDocument(bulk), NamValidationError);
}
} // namespace
