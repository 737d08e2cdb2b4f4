// The session's catalogue requests: tone lists, single tones and the pages of a tone's models.
#include "galdris/t3k/Session.h"

#include "t3k/records/VarReader.h"
#include "tovrel/ParseJson.h"

namespace galdris::t3k
{
namespace
{
namespace var_reader = ::t3k::ui::var_reader;

// The client drops its replies when it is gone, so no weak reference is needed here.
::t3k::ui::Tone3000Client::JsonCallback plainReply(Session::JsonReply callback)
{
    // A failed result passes on a void value rather than whatever the result holds, so a callback
    // that ignores ok still sees no data.
    return [callback = std::move(callback)](::t3k::ui::Result<juce::var> result) {
        callback(result.ok, result.ok ? result.value : juce::var(), result.error);
    };
}
} // namespace

// With no client the call returns without using the callback.
void Session::listTones(const juce::String& path, JsonReply callback)
{
    if (client != nullptr)
        client->listTones(path, plainReply(std::move(callback)));
}

void Session::getTone(int toneId, JsonReply callback)
{
    if (client != nullptr)
        client->getTone(toneId, plainReply(std::move(callback)));
}

// Fetches one page, appends its models to the shared accumulator, then either calls itself for the
// next page or calls done. The accumulator travels through every step, so the pages end up in
// request order.
void Session::modelsPage(int toneId, bool a2Only, int page, ModelAccumulator accumulator, ModelsReply done)
{
    if (client == nullptr)
        return;
    // A caller starting a new list may pass null; the follow-up calls pass the list already begun.
    if (accumulator == nullptr)
        accumulator = std::make_shared<std::vector<::t3k::ui::Model>>();
    auto path = "/api/v1/models?tone_id=" + juce::String(toneId) + "&page=" + juce::String(page) + "&page_size=100";
    if (a2Only)
        path << "&architecture=2";

    client->fetch(path, "GET", {},
                  [weak = juce::WeakReference<Session>(this), toneId, a2Only, page, accumulator,
                   done](::t3k::ui::Result<::t3k::ui::HttpResponse> reply) {
                      auto* session = weak.get();
                      if (session == nullptr)
                          return;
                      if (! reply.ok)
                      {
                          // A page that fails ends the chain, but done still gets the models
                          // gathered from the earlier pages.
                          done(false, *accumulator, reply.error);
                          return;
                      }
                      const auto status = reply.value.status;
                      if (status < 200 || status > 299)
                      {
                          done(false, *accumulator, "models failed: " + juce::String(status));
                          return;
                      }
                      const auto body = tovrel::parseJson(reply.value.body);
                      const auto data = body.getProperty("data", {});
                      // Null when data is missing or is no array; the page then adds nothing and
                      // the chain ends below.
                      const auto* elements = data.getArray();
                      if (elements != nullptr)
                          for (const auto& element : *elements)
                          {
                              ::t3k::ui::Model model;
                              model.id = var_reader::integer(element, "id");
                              model.name = var_reader::string(element, "name");
                              model.modelUrl = var_reader::string(element, "model_url");
                              // The whole element is kept beside the three fields read from it.
                              model.raw = element;
                              accumulator->push_back(std::move(model));
                          }
                      const int totalPages = var_reader::integer(body, "total_pages");
                      // With total_pages 3, page 1 asks for page 2, page 2 for page 3, and page 3
                      // calls done. An empty page ends the chain early, whatever total_pages says,
                      // and maxModelPages bounds it against a very large total.
                      if (page < totalPages && page < maxModelPages && elements != nullptr && ! elements->isEmpty())
                          session->modelsPage(toneId, a2Only, page + 1, accumulator, done);
                      else
                          done(true, *accumulator, {});
                  });
}
} // namespace galdris::t3k
