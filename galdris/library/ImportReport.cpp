/*
 * Turns a batch's two lists into one message: one added and two failed give "1 added. 2 files did
 * not come in. First: " plus the first failure.
 */
#include "galdris/library/ImportReport.h"

#include "galdris/library/ImportResult.h"

namespace galdris
{
std::string ImportReport::summary() const
{
    if (failed.empty())
        return added.empty() ? importMessage::nothingImported : std::string();
    std::string text;
    if (!added.empty())
        text += std::to_string(added.size()) + " added. ";
    if (failed.size() == 1)
        text += failed.front();
    else
        text += std::to_string(failed.size()) + " files did not come in. First: " + failed.front();
    return text;
}
} // namespace galdris
