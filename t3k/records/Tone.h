/*
 * Holds the typed fields of a catalogue tone next to the JSON they were read from.
 */
#pragma once

#include "t3k/records/Model.h"
#include "t3k/records/User.h"

#include <optional>
#include <vector>

namespace t3k::ui
{
// One tone of the catalogue.
struct Tone
{
    int id = 0;
    juce::String title;
    juce::String description;
    juce::String gear;
    juce::String format;
    std::vector<juce::String> images;
    // Read from its own JSON member, so it need not equal models.size().
    int modelsCount = 0;
    int a2ModelsCount = 0;
    int favoritesCount = 0;
    // Unset when the reply gave no boolean.
    std::optional<bool> isFavorite;
    int downloadsCount = 0;
    juce::String publishedAt;
    // Unset unless the reply held a user object.
    std::optional<User> user;
    std::vector<Model> models;
    std::vector<juce::String> makes;
    std::vector<juce::String> tags;
    juce::String url;
    juce::var raw;
};

Tone readTone(const juce::var& object);
} // namespace t3k::ui
