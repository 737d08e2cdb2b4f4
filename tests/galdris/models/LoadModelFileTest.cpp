/*
 * Checks what loading a model file gives back for good, missing, foreign, damaged and unsupported
 * files. The main test walks a table whose rows make a file on demand and state the status,
 * message and detail fragment that galdris::loadModelFile must return for it. The table expects 0
 * with a model, 1 for missing paths, 2 for kinds that are not played, 3 for damaged content and 4
 * for content that is read but refused. The other tests cover the choice between NAM and AIDA-X by
 * content, the metadata record, cabinet gain and the text of error details. Links, FIFOs and
 * directories share model_files::folder(), so reusing a name there means reusing a path.
 */
#include "galdris/models/GaldrisNam.h"
#include "galdris/models/ModelLoader.h"
#include "platform/text/Utf8Text.h"
#include "tests/galdris/ModelTestFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
namespace message = galdris::loadMessage;
using model_files::writeJson;
using model_files::writeText;

// Reads in binary mode, so the bytes reach the tests unchanged. A file that cannot be opened gives
// an empty string and no error of its own.
std::string fixtureText(const std::string& relative)
{
    std::ifstream in(quorvane_test::fixturePath(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// json::parse throws on text that is not JSON, and that includes the empty text of an unreadable
// fixture, so such a test ends in an exception instead of comparing against empty values.
nlohmann::json fixtureJson(const std::string& relative) { return nlohmann::json::parse(fixtureText(relative)); }

fs::path fixture(const std::string& relative) { return quorvane_test::fixturePath(relative); }

// Returns the path of the link and not of its target, so the loader sees the link's own extension.
// That is how a lower-case fixture also serves as LOUD.NAM.
fs::path symlinkTo(const fs::path& target, const std::string& name)
{
    const auto link = model_files::folder() / name;
    // create_symlink throws when the name is taken. fs::remove deletes the link itself and leaves
    // its target alone, and does nothing if the name is free.
    fs::remove(link);
    // The target is not required to exist, which the dangling case relies on.
    fs::create_symlink(target, link);
    return link;
}

// An ordinary blocking open for reading waits on a FIFO until a writer appears, so a loader that
// opened the path before checking its type would hang these cases instead of failing them. The
// status depends on the extension: the table expects 1 for .json and .aidax, but 3 for .nam and
// .wav.
fs::path fifo(const std::string& name)
{
    const auto path = model_files::folder() / name;
    // mkfifo does not replace an existing name, so one left from before has to go first.
    fs::remove(path);
    ::mkfifo(path.c_str(), 0600);
    return path;
}

fs::path directory(const std::string& name)
{
    const auto path = model_files::folder() / name;
    // An existing directory is no error for create_directories, so nothing is removed first here,
    // unlike for links and FIFOs.
    fs::create_directories(path);
    return path;
}

// A file of that many bytes that takes no disk space.
fs::path sparse(const std::string& name, std::uintmax_t bytes)
{
    // resize_file needs an existing file, so an empty one is written first. The bytes added by
    // growing it read as zeros.
    const auto path = writeText(name, "");
    fs::resize_file(path, bytes);
    return path;
}

// The outer object is one level and the arrays under "deep" are the other depth - 1, so nested(65)
// holds 64 brackets and goes one past the limit of 64. The layer list is empty, so a text that
// gets past the depth check is still refused, for a different reason. depth must be at least 2: at
// 1 the key "deep" has no value and the text is not JSON, and below that the negative count turns
// into a huge size_t.
std::string nested(int depth)
{
    return "{\"in_shape\": [1], \"layers\": [], \"deep\": " + std::string(static_cast<std::size_t>(depth - 1), '[')
           + std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

// Takes the document by value, so the change lands in a copy and the capture shared by many rows
// of the table keeps its fields. Returning the copy lets a row edit and write it in one
// expression.
nlohmann::json withChange(nlohmann::json document, const std::function<void(nlohmann::json&)>& change)
{
    change(document);
    return document;
}

// One row of the matrix: how to make the file and what loading it must give.
struct FileCase
{
    const char* what;
    // Called when the row's turn comes, not while the table is built, so the file is made right
    // before it is loaded.
    std::function<fs::path()> make;
    int status;
    // Compared as a whole, unlike the detail.
    juce::String message;
    // Has to occur somewhere in the detail, which may hold more text around it. Rows that leave it
    // out ask nothing of the detail.
    const char* detailFragment = "";
};

// Some neighbouring rows mark a boundary. A WAV of 96000 samples at 48000 Hz lasts exactly 2.0 s
// and loads, while 115200 samples (2.4 s) and 124800 samples (2.6 s) are refused with messages
// built from 2 and 3, the lengths rounded to the nearest second. A sample rate outside 8000-384000
// gives the same detail for both kinds but another status: 4 for a NAM, 3 for a WAV.
std::vector<FileCase> fileCases()
{
    // The rows capture this by copy, because their lambdas run after this function has returned
    // and a reference to the local would dangle.
    const auto nam = model_files::identityNam();
    // The smallest size over the limit: 256 << 20 is 268435456, plus one byte.
    const auto over256MiB = (std::uintmax_t{256} << 20) + 1;
    return {
        // The shared reference captures and models.
        {"standard WaveNet", [] { return fixture("nam/standard.nam"); }, 0, ""},
        {"tiny WaveNet", [] { return fixture("nam/wavenet_tiny.nam"); }, 0, ""},
        {"gated WaveNet", [] { return fixture("nam/wavenet_gated.nam"); }, 0, ""},
        {"LSTM 1x3", [] { return fixture("nam/lstm_1x3.nam"); }, 0, ""},
        {"LSTM 2x8", [] { return fixture("nam/lstm_2x8.nam"); }, 0, ""},
        {"ConvNet", [] { return fixture("nam/convnet_bn.nam"); }, 0, ""},
        {"Linear", [] { return fixture("nam/linear_bias.nam"); }, 0, ""},
        {"AIDA-X dense", [] { return fixture("aida/keras_dense.json"); }, 0, ""},
        {"AIDA-X conv", [] { return fixture("aida/keras_conv.json"); }, 0, ""},
        {"upper-case NAM extension", [] { return symlinkTo(fixture("nam/lstm_1x3.nam"), "LOUD.NAM"); }, 0, ""},
        {"upper-case AIDAX extension", [] { return symlinkTo(fixture("aida/keras_gru.json"), "GRU.AIDAX"); }, 0, ""},
        {"NAM in a .json file", [nam] { return writeJson("capture.json", nam); }, 0, ""},
        {"NAM followed by trailing text", [nam] { return writeText("trailing.nam", nam.dump() + " trailing words"); }, 0, ""},
        {"NAM in .json followed by trailing text", [nam] { return writeText("trailing.json", nam.dump() + "\n{]"); }, 0, ""},
        {"AIDA-X followed by trailing text",
         [] { return writeText("trailing.aidax", model_files::denseAida().dump() + "}} not json"); }, 0, ""},
        {"LSTM with 1201 weights", [] { return writeJson("lstm.nam", model_files::lstmNam(1, 1, 16, 1201)); }, 0, ""},
        {"WAV of exactly 2.0 s", [] { return model_files::writeWav("two.wav", {model_files::impulse(96000)}, 48000); }, 0, ""},
        {"WAV that gives no rate", [] { return model_files::writeRatelessWav("norate.wav", 200000); }, 0, ""},
        {"stereo WAV", [] { return model_files::writeWav("stereo.wav", {{1.0f, 0.5f}, {0.25f, 0.0f}}, 44100); }, 0, ""},

        // Missing, for every kind.
        {"missing .nam", [] { return model_files::folder() / "gone.nam"; }, 1, message::fileMissing},
        {"missing .wav", [] { return model_files::folder() / "gone.wav"; }, 1, message::fileMissing},
        {"missing .json", [] { return model_files::folder() / "gone.json"; }, 1, message::fileMissing},
        {"missing .aidax", [] { return model_files::folder() / "gone.aidax"; }, 1, message::fileMissing},
        {"missing .mp3", [] { return model_files::folder() / "gone.mp3"; }, 1, message::fileMissing},
        {"dangling symlink", [] { return symlinkTo(model_files::folder() / "nowhere.nam", "dangling.nam"); }, 1,
         message::fileMissing},

        // Kinds this pedal does not play.
        {"MP3", [] { return writeText("song.mp3", "ID3"); }, 2, message::unknownKind},
        {"no extension", [] { return writeText("capture", "{}"); }, 2, message::unknownKind},
        {"AIFF cabinet", [] { return writeText("cab.aiff", "FORM"); }, 2, message::aiffCabinet},
        {"upper-case AIF cabinet", [] { return writeText("CAB.AIF", "FORM"); }, 2, message::aiffCabinet},
        {"JSON array", [] { return writeText("list.json", "[1, 2, 3]"); }, 2, message::notACapture},
        {"JSON object with neither", [] { return writeText("other.json", R"({"layers": []})"); }, 2, message::notACapture},

        // Damaged JSON and NAM files.
        {"JSON syntax error", [] { return writeText("broken.json", R"({"in_shape": [1], "layers": [)"); }, 3,
         message::notJson, "parse error"},
        {"empty JSON file", [] { return writeText("empty.aidax", ""); }, 3, message::notJson, "parse error"},
        {"JSON nested 65 deep", [] { return writeText("deep.json", nested(65)); }, 3, message::notJson, "deeper than 64"},
        // 64 deep is read; the empty layer list is what refuses this one.
        {"JSON nested 64 deep", [] { return writeText("deep64.json", nested(64)); }, 4, message::aidaUnbuildable, "empty"},
        {"truncated NAM", [] { auto t = fixtureText("nam/lstm_1x3.nam"); return writeText("cut.nam", t.substr(0, t.size() / 2)); },
         3, message::namInvalid},
        {"NAM without config", [nam] { return writeJson("noconfig.nam", withChange(nam, [](auto& d) { d.erase("config"); })); },
         3, message::namInvalid},
        {"NAM that is an array", [] { return writeText("array.nam", "[]"); }, 3, message::namInvalid},
        {"NAM weights not an array",
         [nam] { return writeJson("weights.nam", withChange(nam, [](auto& d) { d["weights"] = "none"; })); }, 4,
         message::namUnsupported, "type must be array, but is "},
        {"NAM with too many weights",
         [nam] { return writeJson("many.nam", withChange(nam, [](auto& d) { d["weights"] = {1.0, 2.0}; })); }, 3,
         message::namDamaged, "Weight mismatch"},
        {"NAM weight that is text",
         [nam] { return writeJson("text.nam", withChange(nam, [](auto& d) { d["weights"] = {"1"}; })); }, 3,
         message::namDamaged, "weight stream"},
        {"LSTM with 1200 weights", [] { return writeJson("lstm1200.nam", model_files::lstmNam(1, 1, 16, 1200)); }, 3,
         message::namDamaged, "Weight mismatch: LSTM expects 1201 weights, file has 1200"},
        {"LSTM with hidden size 5000", [] { return writeJson("lstm5000.nam", model_files::lstmNam(1, 1, 5000, 1)); }, 3,
         message::namDamaged, "Weight mismatch: LSTM config out of range"},
        {"LSTM with a vast input size",
         [] { return writeJson("lstmwide.nam", model_files::lstmNam(1, 2000000000, 16, 1)); }, 3, message::namDamaged,
         "Weight mismatch: LSTM expects"},
        {"LSTM whose weight count passes 64 bits",
         [] {
             // At hidden size 16 the table expects 1201 weights for one input and 1265 for two, so
             // an extra input costs 64 weights. With 2^63 - 1 inputs that product does not fit in
             // 64 bits, and the row expects the out-of-range text instead of a wrapped count.
             auto document = model_files::lstmNam(1, 1, 16, 1);
             document["config"]["input_size"] = std::numeric_limits<std::int64_t>::max();
             return writeJson("lstmvast.nam", document);
         },
         3, message::namDamaged, "Weight mismatch: LSTM config out of range"},
        {"LSTM of two inputs with the wrong count",
         [] { return writeJson("lstmstereo.nam", model_files::lstmNam(1, 2, 16, 1201)); }, 3, message::namDamaged,
         "Weight mismatch: LSTM expects 1265 weights, file has 1201"},
        {"LSTM of two inputs with its count", [] { return writeJson("lstmstereo2.nam", model_files::lstmNam(1, 2, 16, 1265)); },
         4, message::namUnsupported, "this build plays mono LSTMs"},
        // Sorted by the error's kind, not by words of the file that its text repeats.
        {"version named like a damage",
         [nam] { return writeJson("named.nam", withChange(nam, [](auto& d) { d["version"] = "Weight mismatch"; })); }, 4,
         message::namUnsupported, "Unsupported NAM version \"Weight mismatch\""},
        {"unknown architecture",
         [nam] { return writeJson("new.nam", withChange(nam, [](auto& d) { d["architecture"] = "Transformer"; })); }, 3,
         message::namNoNetwork},
        {"newer NAM version",
         [nam] { return writeJson("v9.nam", withChange(nam, [](auto& d) { d["version"] = "0.9.0"; })); }, 4,
         message::namUnsupported, "version"},
        {"NAM trained at 1 kHz", [] { return writeJson("slow.nam", model_files::identityNam(1000)); }, 4,
         message::namUnsupported, "outside 8000-384000"},
        {"NAM trained at 1 GHz", [] { return writeJson("fast.nam", model_files::identityNam(1e9)); }, 4,
         message::namUnsupported, "outside 8000-384000"},

        // Cabinets.
        {"WAV of 2.4 s", [] { return model_files::writeWav("long.wav", {model_files::impulse(115200)}, 48000); }, 4,
         message::wavTooLong(2)},
        {"WAV of 2.6 s", [] { return model_files::writeWav("longer.wav", {model_files::impulse(124800)}, 48000); }, 4,
         message::wavTooLong(3)},
        {"WAV that is not a WAV", [] { return writeText("noise.wav", "RIFF????WAVEjunk"); }, 3, message::cabinetUnreadable},
        {"WAV sampled at 4 kHz", [] { return model_files::writeWav("low.wav", {model_files::impulse(64)}, 4000); }, 3,
         message::cabinetUnreadable, "outside 8000-384000"},

        // Paths that are not regular files, and files beyond the JSON limit.
        {"FIFO .nam", [] { return fifo("pipe.nam"); }, 3, message::namInvalid, "regular"},
        {"FIFO .json", [] { return fifo("pipe.json"); }, 1, message::cannotOpen, "regular"},
        {"FIFO .aidax", [] { return fifo("pipe.aidax"); }, 1, message::cannotOpen, "regular"},
        {"FIFO .wav", [] { return fifo("pipe.wav"); }, 3, message::cabinetUnreadable, "regular"},
        {"folder .nam", [] { return directory("folder.nam"); }, 3, message::namInvalid, "regular"},
        {"folder .json", [] { return directory("folder.json"); }, 1, message::cannotOpen, "regular"},
        {"folder .wav", [] { return directory("folder.wav"); }, 3, message::cabinetUnreadable, "regular"},
        {"symlink to a .nam", [] { return symlinkTo(fixture("nam/linear_bias.nam"), "link.nam"); }, 0, ""},
        {".nam over 256 MiB", [over256MiB] { return sparse("huge.nam", over256MiB); }, 3, message::namInvalid, "256 MiB"},
        {".json over 256 MiB", [over256MiB] { return sparse("huge.json", over256MiB); }, 3, message::notJson, "256 MiB"},
    };
}
} // namespace

// Runs the whole table in one test. The checks are EXPECTs, so a row that fails does not keep
// later rows from running.
TEST(LoadModelFile, FileMatrixGivesStatusMessageAndDetail)
{
    for (const auto& c : fileCases())
    {
        // Adds the row's name to a failure, since the assertion lines are the same for all rows.
        SCOPED_TRACE(c.what);
        const auto path = c.make();
        auto result = galdris::loadModelFile(path);
        EXPECT_EQ(result.status, c.status) << result.message << " / " << result.detail;
        EXPECT_EQ(result.message, c.message);
        EXPECT_TRUE(result.detail.contains(c.detailFragment)) << result.detail;
        // Ties the model to the status in both directions: status 0 must bring a model, and
        // another status must not.
        EXPECT_EQ(result.model != nullptr, c.status == 0);
        if (c.status == 0)
        {
            // Does not depend on the row's own message, so a row cannot be written to expect text
            // beside a loaded model.
            EXPECT_TRUE(result.message.isEmpty());
        }
    }
}

// The extension does not settle the format: identity NAM text loads as NAM under both .json and
// .aidax. What decides is the keys of the top-level value.
TEST(LoadModelFile, JsonIsDispatchedByContent)
{
    struct Case
    {
        const char* name;
        std::string text;
        int status;
        // Read for status 0 alone, as a refused file has no model to ask.
        const char* format;
    };
    // The refused rows show what is not enough: the NAM keys inside an array's element,
    // "architecture" without "weights", and a plain string that merely contains the AIDA-X key
    // words.
    const Case cases[] = {
        {"nam.json", model_files::identityNam().dump(), 0, "NAM"},
        {"aida.json", model_files::denseAida().dump(), 0, "AIDA-X"},
        // Both sets of keys: the NAM keys win.
        {"both.json", withChange(model_files::identityNam(), [](auto& d) {
             // {1} becomes the array [1], not the number 1.
             d["in_shape"] = {1};
             // An explicit empty array, because assigning {} would store null.
             d["layers"] = nlohmann::json::array();
         }).dump(), 0, "NAM"},
        {"nam.aidax", model_files::identityNam().dump(), 0, "NAM"},
        {"array.json", "[{\"architecture\": 1, \"weights\": []}]", 2, ""},
        {"neither.json", R"({"architecture": "Linear"})", 2, ""},
        {"string.aidax", R"("in_shape layers")", 2, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto result = galdris::loadByFileType(writeText(c.name, c.text));
        EXPECT_EQ(result.status, c.status) << result.detail;
        if (c.status == 0)
        {
            EXPECT_EQ(result.model->info().format, c.format);
        }
    }
}

// The first half compares the record with the fixture's own metadata, parsed here without the
// loader. The second half writes captures with varying gear_make values to see which of them count
// as no value.
TEST(LoadModelFile, NamRecordCarriesMetadataAndSkipsPlaceholders)
{
    auto tiny = galdris::loadByFileType(fixture("nam/wavenet_tiny.nam"));
    // ASSERT, because the lines after it dereference the model.
    ASSERT_EQ(tiny.status, 0) << tiny.detail;
    // auto copies the object out of the temporary document, where a reference would dangle. The
    // copy is const, and operator[] on a const json requires the key to be present, so the fixture
    // must carry the fields read below.
    const auto metadata = fixtureJson("nam/wavenet_tiny.nam")["metadata"];
    const auto& info = tiny.model->info();
    EXPECT_EQ(info.name, "wavenet_tiny.nam");
    EXPECT_EQ(info.format, "NAM");
    EXPECT_EQ(info.embeddedName, juce::String(metadata["name"].get<std::string>()));
    EXPECT_EQ(info.gearMake, juce::String(metadata["gear_make"].get<std::string>()));
    EXPECT_EQ(info.gearModel, juce::String(metadata["gear_model"].get<std::string>()));
    EXPECT_EQ(info.gearType, juce::String(metadata["gear_type"].get<std::string>()));
    EXPECT_EQ(info.toneType, juce::String(metadata["tone_type"].get<std::string>()));
    EXPECT_EQ(info.trainedSampleRate, 48000.0);
    EXPECT_TRUE(info.hasLoudness);
    EXPECT_DOUBLE_EQ(info.loudnessDb, metadata["loudness"].get<double>());

    struct Case
    {
        nlohmann::json value;
        const char* gearMake;
    };
    // Placeholders match as whole values, not as prefixes: "None" gives an empty make, while
    // "Noneshire Amps" and "Nullable" are kept. Values that are not strings, such as 42 and null,
    // also give an empty make.
    const Case cases[] = {{"None", ""},   {"NULL", ""},         {"T3K-Null", ""}, {"null", ""},
                          {42, ""},       {nullptr, ""},        {"Nullable", "Nullable"},
                          {"Noneshire Amps", "Noneshire Amps"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.dump());
        auto document = model_files::identityNam();
        // The pairs that start with a string make this a JSON object. The plain name is the
        // control: it must survive whatever gear_make holds.
        document["metadata"] = {{"gear_make", c.value}, {"name", "Plain"}};
        auto result = galdris::loadByFileType(writeJson("gear.nam", document));
        ASSERT_EQ(result.status, 0) << result.detail;
        EXPECT_EQ(result.model->info().gearMake, c.gearMake);
        EXPECT_EQ(result.model->info().embeddedName, "Plain");
        EXPECT_TRUE(result.model->info().gearModel.isEmpty());
    }
}

// Sends an impulse through a short cabinet whose own response is an impulse, so the first output
// sample is the gain itself. The gain is -18 dB at 48 kHz and scales with 48000 / rate: about
// 0.1259 at 48000, 0.0629 at 96000 and 0.1370 at 44100.
TEST(LoadModelFile, CabinetGainFollowsItsRate)
{
    struct Case
    {
        double rate; // -1: the WAV gives none
        double gain;
    };
    // -18 dB as a factor: 10^(-18 / 20), about 0.1259.
    const double minus18 = std::pow(10.0, -0.9);
    for (const Case c : {Case{48000, minus18}, Case{96000, minus18 / 2}, Case{44100, minus18 * 48000 / 44100},
                         Case{-1, minus18}})
    {
        SCOPED_TRACE(c.rate);
        const auto path = c.rate > 0 ? model_files::writeWav("cab.wav", {model_files::impulse(32)}, c.rate)
                                     : model_files::writeRatelessWav("cab.wav", 32);
        auto result = galdris::loadModelFile(path);
        ASSERT_EQ(result.status, 0) << result.detail;
        auto& model = *result.model;
        EXPECT_EQ(model.info().format, "IR");
        EXPECT_EQ(model.info().name, "cab.wav");
        // For the WAV without a rate this expects -1, so the record keeps the lack of a rate
        // visible and does not fill in a default.
        EXPECT_EQ(model.info().trainedSampleRate, c.rate);
        EXPECT_FALSE(model.info().hasLoudness); // cabinets are never measured
        // Runs at the cabinet's own rate, so the two rates agree and out[0] shows the gain alone.
        // Without a rate it takes 48000, where the expected gain is the plain -18 dB.
        const double rate = c.rate > 0 ? c.rate : 48000;
        // Must precede process; the 64 here covers the single block of 64 samples sent below.
        model.prepare(rate, 64);
        const auto in = model_files::impulse(64);
        std::vector<float> out(64);
        model.process(in.data(), out.data(), 64);
        // The rateless WAV holds 16-bit 0x4000: half scale.
        EXPECT_NEAR(out[0], c.gain * (c.rate > 0 ? 1.0 : 0.5), 1e-6);
    }
}

// Apart from two bytes the text is complete JSON, and neither 0xff nor 0xfe can occur in UTF-8, so
// the reader has to stop inside the name. The detail must still be valid UTF-8.
TEST(LoadModelFile, ADetailQuotingBytesThatAreNotUtf8IsSafeText)
{
    // The JSON reader's error quotes the bytes it stopped at; they come from the file.
    const auto path = writeText("not-utf8.nam", "{\"version\": \"0.5.4\", \"metadata\": {\"name\": \"amp \xff\xfe\"}}");
    const auto result = galdris::loadModelFile(path);
    EXPECT_EQ(result.status, galdris::LoadResult::damaged);
    // Points into the detail's own storage, so it is good for as long as result lives unchanged.
    const char* raw = result.detail.toRawUTF8();
    EXPECT_TRUE(platform::isWellFormedUtf8(raw, std::strlen(raw))) << result.detail;
    // lastIndexOf gives -1 when nothing is found. Finding "amp" shows that the readable text
    // before the bad bytes is kept, so dropping the whole quotation would not pass.
    EXPECT_GE(result.detail.lastIndexOf("amp"), 0);
}
