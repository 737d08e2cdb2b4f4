/*
 * Maps one JSON object of the catalogue to a Tone, using var_reader for plain members and readUser
 * and readModel for nested records. A non-object gives a default Tone.
 */
#include "t3k/records/Tone.h"

#include "t3k/records/VarReader.h"

namespace t3k::ui
{
Tone readTone(const juce::var& object)
{
    Tone tone;
    if (! object.isObject())
        return tone;
    tone.id = var_reader::integer(object, "id");
    tone.title = var_reader::string(object, "title");
    tone.description = var_reader::string(object, "description");
    tone.gear = var_reader::string(object, "gear");
    tone.format = var_reader::string(object, "format");
    tone.images = var_reader::strings(object, "images");
    tone.modelsCount = var_reader::integer(object, "models_count");
    tone.a2ModelsCount = var_reader::integer(object, "a2_models_count");
    tone.favoritesCount = var_reader::integer(object, "favorites_count");
    // Only a real boolean is taken; a missing, numeric or text value leaves the field unset, which
    // differs from false.
    if (const auto favorite = object.getProperty("is_favorite", {}); favorite.isBool())
        tone.isFavorite = (bool) favorite;
    tone.downloadsCount = var_reader::integer(object, "downloads_count");
    tone.publishedAt = var_reader::string(object, "published_at");
    if (const auto user = object.getProperty("user", {}); user.isObject())
        tone.user = readUser(user);
    // A non-object element still adds a default Model, so the positions match the array.
    tone.models = var_reader::list<Model>(object, "models", readModel);
    tone.makes = var_reader::names(object, "makes");
    tone.tags = var_reader::names(object, "tags");
    tone.url = var_reader::string(object, "url");
    // Shares the reference-counted source object rather than deep-copying it.
    tone.raw = object;
    return tone;
}
} // namespace t3k::ui
