/*
 * Loads the AIDA-X fixtures for the tests, as parsed JSON, as raw text or as columns of numbers.
 * Callers pass a bare name such as "keras_gru"; the folder and the file ending are added here.
 * fixtureDocument and readColumn throw if the file cannot be opened, while fixtureText gives an
 * empty string.
 */
#pragma once

#include "tests/support/TempHome.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace aida_test
{
// A shared AIDA-X fixture document, e.g. fixtureDocument("keras_lstm").
inline nlohmann::json fixtureDocument(const std::string& name)
{
    std::ifstream file(quorvane_test::fixturePath("aida/" + name + ".json"));
    if (! file)
        throw std::runtime_error("missing fixture " + name);
    return nlohmann::json::parse(file);
}

inline std::string fixtureText(const std::string& name)
{
    // Binary mode keeps line endings as they are stored.
    std::ifstream file(quorvane_test::fixturePath("aida/" + name + ".json"), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One value per line, as the fixtures' .x.csv and .y.csv files hold them.
inline std::vector<double> readColumn(const std::string& path)
{
    std::ifstream file(path);
    if (! file)
        throw std::runtime_error("missing " + path);
    std::vector<double> values;
    // Blank lines are skipped because std::stod throws on an empty string, as it does on a header
    // line of words.
    for (std::string line; std::getline(file, line);)
        if (! line.empty())
            values.push_back(std::stod(line));
    return values;
}

// For example, fixtureColumn("keras_lstm", "x") reads aida/keras_lstm.x.csv.
inline std::vector<double> fixtureColumn(const std::string& name, const char* column)
{
    return readColumn(quorvane_test::fixturePath("aida/" + name + "." + column + ".csv"));
}

inline const std::vector<std::string>& fixtureNames()
{
    static const std::vector<std::string> names = {"keras_dense", "keras_lstm_1d", "keras_lstm",
                                                   "keras_gru_1d", "keras_gru",    "keras_conv"};
    return names;
}
} // namespace aida_test
