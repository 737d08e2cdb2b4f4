/*
 * Fills a Model from a JSON object by var_reader's lenient rules; a non-object gives the defaults,
 * with raw left void.
 */
#include "t3k/records/Model.h"

#include "t3k/records/VarReader.h"

namespace t3k::ui
{
Model readModel(const juce::var& object)
{
    Model model;
    if (! object.isObject())
        return model;
    model.id = var_reader::integer(object, "id");
    model.name = var_reader::string(object, "name");
    model.modelUrl = var_reader::string(object, "model_url");
    model.raw = object;
    return model;
}
} // namespace t3k::ui
