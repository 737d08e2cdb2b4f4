/*
 * Runs one panel through five views and wires its buttons, list, search field and painted zones to
 * the current one. show() sets captions and actions, starts a reload for the two list views, then
 * lays out and refreshes the rows; opening a tone goes through the tone page, which switches the
 * view by calling back. The shared session reports sign-in changes to changeListenerCallback(),
 * which decides whether the view must change. Rows come from the tone lists or from the open
 * tone's models, depending on the view, and both sources report back through callbacks set in the
 * constructor.
 */
#include "galdris_ui/t3k/T3KPanel.h"

#include "galdris/GaldrisProcessor.h"
#include "galdris/t3k/Session.h"
#include "galdris_ui/look/Logo.h"
#include "galdris_ui/t3k/T3KStrings.h"
#include "galdris_ui/tray/TrayColours.h"
#include "platform/web/OpenUrl.h"

#ifndef QUORVANE_T3K_SUPPORT_MAIL
#define QUORVANE_T3K_SUPPORT_MAIL ""
#endif

namespace galdris_ui
{
namespace
{
using galdris::t3k::Session;
// Each keystroke restarts this wait, so typing with gaps under 450 ms causes a single reload after
// the last key.
constexpr int searchDebounceMs = 450;
} // namespace

T3KPanel::T3KPanel(galdris::GaldrisProcessor& p, Accent a)
    : processor(p), accent(a), session(Session::shared()),
      tonePage(p, session, TonePage::PanelState { slot, capturesSlot, note, keptLine }), search(a)
{
    // 1.
    setName("t3k");
    setOpaque(false);
    // The list can ask for its rows from here on, while lists is still null; the row methods
    // therefore test that pointer.
    list.setModel(this);

    // 2.
    const auto libraryFolder = juce::File(juce::String(processor.library.folder().string()));
    // The session's folder lies beside the library folder, not in it: a library at data/Library
    // gives data/T3K.
    session->open(libraryFolder.getParentDirectory().getChildFile("T3K"));
    session->addChangeListener(this);
    lists = std::make_unique<ToneLists>(session);
    // Evaluated at each call, so the lists see the view, slot kind and search text of that moment,
    // not those at construction.
    lists->scope = [this] { return ToneLists::Scope { (int) view, capturesSlot, search.getText() }; };
    lists->onContentChanged = [this]
    {
        list.updateContent();
        repaint();
    };
    lists->onRepaint = [this] { repaint(); };
    lists->onFailure = [this](const juce::String& text)
    {
        note = text;
        repaint();
    };

    // 3.
    wideLogo = makeLogo(true);
    narrowLogo = makeLogo(false);

    // 4.
    list.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour(juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    // Shows a vertical bar when needed and no horizontal one; the third flag keeps vertical
    // scrolling possible without a visible bar.
    list.getViewport()->setScrollBarsShown(true, false, true, false);
    list.getViewport()->setScrollBarThickness(6);
    list.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, accent.colour(1).withAlpha((juce::uint8) 140));
    list.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    addAndMakeVisible(list);

    // 5.
    search.setFont(juce::Font(12.5f));
    search.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    search.setColour(juce::TextEditor::textColourId, juce::Colour(trayColours::ivory));
    search.setColour(juce::TextEditor::highlightColourId, accent.colour(1).withAlpha((juce::uint8) 115));
    search.setColour(juce::CaretComponent::caretColourId, accent.colour(0));
    search.setIndents(22, 5);
    search.onTextChange = [this] { startTimer(searchDebounceMs); };
    search.onReturnKey = [this]
    {
        // Drops the pending wait first, or the same text would be loaded a second time when it ran
        // out.
        stopTimer();
        reloadStream();
    };
    addChildComponent(search);

    // 6.
    for (auto* button : { &primary, &second, &done, &addAllBtn })
    {
        button->accent = accent;
        addChildComponent(*button);
    }
    primary.active = true;
    addAllBtn.onClick = [this] { addAll(); };

    // The tone page reports to the panel that shows it.
    tonePage.showsTone = [this] { return view == tone; };
    // The view is switched here without show(), so the two note lines are not cleared and the
    // primary button's caption is left to applyButtons().
    tonePage.onOpening = [this]
    {
        view = tone;
        done.setLabel(t3kStrings::done);
        primary.active = true;
        primary.setEnabled(true);
        done.onClick = [this]
        {
            if (onClose)
                onClose();
        };
        resized();
        list.updateContent();
        repaint();
    };
    tonePage.onLayout = [this] { resized(); };
    // A refresh makes the list ask again for its row count and models. The plain repaint below
    // keeps the rows as they are, which is enough for status tags, since they are worked out while
    // painting.
    tonePage.onRefresh = [this]
    {
        list.updateContent();
        list.repaint();
        repaint();
    };
    tonePage.onRepaint = [this]
    {
        list.repaint();
        repaint();
    };
    tonePage.onScrollToRow = [this](int row) { list.scrollToEnsureRowIsOnscreen(row); };
    tonePage.onButtons = [this](const TonePage::Buttons& buttons) { applyButtons(buttons); };
    // The test hooks' point after the models came: a pending ADD, then the tap sequence.
    tonePage.onModelsArrived = [this] { hooksAfterModels(); };
    // This and the next three forwarders look up the panel's own callback when they fire, so the
    // host may set or replace it after construction, or leave it empty.
    tonePage.onAdded = [this](const std::string& name)
    {
        if (onAdded)
            onAdded(name);
    };
    tonePage.onKept = [this](const std::string& name)
    {
        if (onKept)
            onKept(name);
    };
    tonePage.onPlayKept = [this](const std::string& name)
    {
        if (onPlayKept)
            onPlayKept(name);
    };
    tonePage.onPreviewLoaded = [this](bool loaded)
    {
        if (onPreviewLoaded)
            onPreviewLoaded(loaded);
    };
    done.onClick = [this]
    {
        if (onClose)
            onClose();
    };
}

T3KPanel::~T3KPanel()
{
    stopTimer();
    // The session is shared and can outlive this panel, so it must not keep a pointer to it.
    if (session != nullptr)
        session->removeChangeListener(this);
    // The list is a member and is destroyed after this body; detached, it cannot ask a
    // half-destroyed panel for rows.
    list.setModel(nullptr);
}

bool T3KPanel::isSignedIn() const { return session != nullptr && session->state() == Session::SignedIn; }

juce::String T3KPanel::deletionLink()
{
    return "mailto:" + juce::String(QUORVANE_T3K_SUPPORT_MAIL) + t3kStrings::deletionSubject;
}

// Showing the view that is already current is useful too: changeListenerCallback() does it to
// renew the splash captions when sign-in starts.
void T3KPanel::show(View newView)
{
    // 1.
    view = newView;
    // Cleared before the switch, because the splash case may put the session's error text here.
    note.clear();
    keptLine.clear();

    // 2.
    const bool signingIn = session->state() == Session::SigningIn;
    switch (view)
    {
        case splash:
            // While sign-in runs the button stays enabled under its waiting caption, but signIn()
            // returns at once in that state, so a click starts nothing twice.
            primary.setLabel(signingIn ? t3kStrings::waiting : t3kStrings::signIn);
            primary.onClick = [this] { signIn(); };
            second.setLabel(signingIn ? t3kStrings::cancel : t3kStrings::notNow);
            second.onClick = [this] { notNowOrCancel(); };
            done.setLabel(t3kStrings::done);
            if (session->errorText().isNotEmpty())
                note = session->errorText();
            break;
        case mine:
            primary.setLabel(t3kStrings::browse);
            primary.onClick = [this] { show(browse); };
            done.setLabel(t3kStrings::done);
            reloadStream();
            break;
        case browse:
            primary.setLabel(t3kStrings::mine);
            primary.onClick = [this] { show(mine); };
            done.setLabel(t3kStrings::done);
            search.setTextToShowWhenEmpty(capturesSlot ? t3kStrings::searchCaptures : t3kStrings::searchCabinets,
                                          juce::Colour(trayColours::muted));
            reloadStream();
            break;
        case tone:
            done.setLabel(t3kStrings::done);
            tonePage.updateButtons();
            break;
        case deletion:
            primary.setLabel(t3kStrings::email);
            primary.onClick = [this] { mail(); };
            second.setLabel(t3kStrings::cancel);
            second.onClick = [this] { show(mine); };
            break;
    }

    // 3.
    primary.active = view != browse;
    primary.setEnabled(true);
    primary.repaint();

    // 4.
    done.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    // 5.
    resized();
    // One list box serves both tones and models, so its row count and row components must be asked
    // for again after a change of view.
    list.updateContent();
    repaint();
}

void T3KPanel::openTone(int toneId, View back)
{
    // Keeps BACK from leading to the tone view itself. Going from browse to one tone and from
    // there to another with back set to tone leaves backView at browse. It is set before the page
    // opens.
    if (back != tone)
        backView = back;
    tonePage.open(toneId);
}

void T3KPanel::applyButtons(const TonePage::Buttons& buttons)
{
    primary.active = true;
    primary.setLabel(buttons.primaryCaption);
    primary.setEnabled(buttons.primaryEnabled);
    primary.onClick = [this] { tonePage.primaryAction(); };
    primary.repaint();
    addAllBtn.active = false;
    addAllBtn.setLabel(buttons.addAllCaption);
    addAllBtn.setEnabled(buttons.addAllEnabled);
    // A new layout is needed only when ADD ALL has to appear or disappear; a changed caption or
    // enabled state needs just the repaint.
    if (addAllBtn.isVisible() != buttons.addAllShown)
        resized();
    addAllBtn.repaint();
}

void T3KPanel::showNote(const juce::String& text)
{
    note = text;
    repaint();
}

void T3KPanel::backfillPictures()
{
    // Counts requests made, not fetches finished.
    ++backfills;
    // The answer may come after the panel is gone, so the callback holds a weak reference and does
    // nothing once that is null.
    juce::WeakReference<T3KPanel> weak(this);
    session->backfillPictures(processor.library, [weak]
    {
        if (weak != nullptr && weak->onChange)
            weak->onChange();
    });
}

void T3KPanel::reloadStream() { lists->reloadStream(); }

void T3KPanel::loadStream(int pageToAsk) { lists->loadStream(pageToAsk); }

void T3KPanel::loadStreamPage(int index, const juce::String& path, int pageToAsk)
{
    lists->loadStreamPage(index, path, pageToAsk);
}

void T3KPanel::selectChip(const std::string& key) { lists->selectChip(key); }

void T3KPanel::signIn()
{
    if (session->state() == Session::SigningIn)
        return;
    void* handle = nullptr;
    // A native window handle exists only when the top-level component has a peer, that is, when it
    // is on the desktop. Otherwise the session gets a null handle.
    if (auto* top = getTopLevelComponent(); top != nullptr && top->getPeer() != nullptr)
        handle = top->getWindowHandle();
    session->signIn(handle);
}

void T3KPanel::notNowOrCancel()
{
    // The state is read at the click, not when the caption was set, so the button acts on what the
    // session is doing now.
    if (session->state() == Session::SigningIn)
        session->cancelSignIn();
    else if (onBackToLibrary)
        onBackToLibrary();
}

void T3KPanel::mail()
{
    // A link nothing can open is not reported: the user is signed out all the same.
    (void) platform::openUrl(deletionLink());
    session->signOut();
}

void T3KPanel::mouseUp(const juce::MouseEvent& event)
{
    const auto at = event.position;
    if (view == mine)
    {
        if (rects.signOut.contains(at))
        {
            session->signOut();
            return;
        }
        if (rects.deleteAccount.contains(at))
        {
            show(deletion);
            return;
        }
    }
    if (view == tone)
    {
        if (rects.back.contains(at))
            show(backView);
        else if (rects.viewOn.contains(at))
            viewOnTone3000();
        // Returns even when neither zone was hit, so a click on a tone's page never reaches the
        // chip test below.
        return;
    }
    if (const auto* chip = ToneLists::chipAt(chips, at))
        selectChip(chip->key);
}

// Does nothing while no tone is loaded or when its address is empty.
void T3KPanel::viewOnTone3000()
{
    // The address comes from the service: it goes to the checked opener, never through a shell.
    if (const auto& open = tonePage.tone(); open.has_value() && open->url.isNotEmpty())
        (void) platform::openUrl(open->url);
}

void T3KPanel::resized()
{
    layout();
    // Must follow layout(), since the targets take their bounds from the rectangles it has just
    // set.
    syncHits();
}

// Lists the current view's painted zones as named targets with the same actions mouseUp() runs for
// them, so a zone changed in one place needs the same change in the other.
void T3KPanel::syncHits()
{
    std::vector<HitAreas::Target> targets;
    if (view == mine && isSignedIn())
    {
        targets.push_back({ t3kStrings::signOut, rects.signOut, [this] { session->signOut(); } });
        targets.push_back({ t3kStrings::deleteAccount, rects.deleteAccount, [this] { show(deletion); } });
    }
    if (view == tone)
    {
        targets.push_back({ "BACK", rects.back, [this] { show(backView); } });
        targets.push_back({ "VIEW ON TONE3000", rects.viewOn, [this] { viewOnTone3000(); } });
    }
    // Each action holds its own copy of the chip's key, so it stays valid when the chips vector
    // changes.
    if (view == mine || view == browse)
        for (const auto& chip : chips)
            targets.push_back({ chip.label, chip.bounds, [this, key = chip.key] { selectChip(key); } });
    HitAreas::sync(hits, *this, targets);
}

int T3KPanel::getNumRows()
{
    if (view == tone)
        return (int) tonePage.toneModels().size();
    if ((view == mine || view == browse) && lists != nullptr) // the list asks during construction
        return (int) lists->tones().size();
    return 0;
}

// The list box hands over ownership of existing: it must be returned updated, or deleted and
// replaced by a new component or null. Rows are reused, so their content is set on every call.
juce::Component* T3KPanel::refreshComponentForRow(int row, bool, juce::Component* existing)
{
    if (view == tone)
    {
        const auto& models = tonePage.toneModels();
        // The list box may also ask about rows past the end; the old component is deleted there,
        // and deleting null is harmless.
        if (row < 0 || row >= (int) models.size())
        {
            delete existing;
            return nullptr;
        }
        // After a change of view existing may still be a row of the other kind. The cast then
        // gives null and the row is replaced.
        auto* modelRow = dynamic_cast<ModelRow*>(existing);
        if (modelRow == nullptr)
        {
            delete existing;
            modelRow = new ModelRow(tonePage, accent);
        }
        modelRow->setModel(models[(size_t) row]);
        return modelRow;
    }
    if ((view != mine && view != browse) || lists == nullptr || row < 0 || row >= (int) lists->tones().size())
    {
        delete existing;
        return nullptr;
    }
    auto* toneRow = dynamic_cast<ToneRow*>(existing);
    if (toneRow == nullptr)
    {
        delete existing;
        toneRow = new ToneRow(*session, accent, narrowLogo.get());
        // view is read at the click, so BACK returns to the list in which the row was clicked.
        toneRow->onOpen = [this](int toneId) { openTone(toneId, view); };
        toneRow->drawAvatar = [this](juce::Graphics& g, const juce::String& name, const juce::String& address,
                                     juce::Rectangle<float> area) { drawAvatar(g, name, address, area); };
    }
    const auto& shown = lists->tones()[(size_t) row];
    toneRow->setTone(shown);
    toneRow->setTitle(shown.title.trim());
    toneRow->repaint();
    // The list box makes components just for rows in or near sight, so this tells the lists how
    // far scrolling has come.
    lists->rowShown(row);
    return toneRow;
}

void T3KPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    switch (session->state())
    {
        // Signing out leaves any view, including an open tone or the deletion notice.
        case Session::SignedOut:
            show(splash);
            break;
        case Session::SigningIn:
            // Only the splash has captions that depend on a running sign-in; the other views just
            // repaint.
            if (view == splash)
                show(splash);
            repaint();
            break;
        case Session::SignedIn:
            // Runs at every change reported while signed in, not just at the first one.
            backfillPictures();
            // Only the splash gives way to the user's own tones, so a session change does not pull
            // someone out of browsing or an open tone.
            if (view == splash)
                show(mine);
            else
                repaint();
            break;
    }
}

void T3KPanel::timerCallback()
{
    // JUCE timers repeat until stopped; this makes the search wait fire once.
    stopTimer();
    // The user may have left the browse view during the wait, and then the typed text needs no
    // reload.
    if (view == browse)
        reloadStream();
}
} // namespace galdris_ui
