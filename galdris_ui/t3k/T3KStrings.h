/*
 * Holds the panel's wording as inline constexpr C strings, so the files that include it share one
 * definition of each. Keep the text ASCII, because juce::String expects that of a plain const
 * char*.
 */
#pragma once

// The text the TONE3000 panel shows.
namespace galdris_ui::t3kStrings
{
inline constexpr const char* signIn = "SIGN IN TO TONE3000";
inline constexpr const char* waiting = "WAITING FOR TONE3000";
inline constexpr const char* notNow = "NOT NOW";
inline constexpr const char* cancel = "CANCEL";
inline constexpr const char* done = "DONE";
inline constexpr const char* browse = "BROWSE TONE3000";
inline constexpr const char* mine = "MY TONE3000";
inline constexpr const char* addAll = "ADD ALL";
inline constexpr const char* email = "EMAIL TONE3000";
// layout() measures this text and deleteAccount to line up their right ends, but the zone for this
// one is at most 64 pixels wide, however long the text.
inline constexpr const char* signOut = "SIGN OUT";
inline constexpr const char* deleteAccount = "DELETE TONE3000 ACCOUNT";
inline constexpr const char* poweredBy = "POWERED BY TONE3000";
// Stands in for the user's name until it is known.
inline constexpr const char* signedIn = "Signed in";

inline constexpr const char* searchCaptures = "Search TONE3000: amp, pedal, maker, tone";
inline constexpr const char* searchCabinets = "Search TONE3000 cabinets";

// The pieces are joined without a separator, so each needs its trailing space. paint() allows this
// text six lines.
inline constexpr const char* introduction =
    "Tovrel Effects has partnered with TONE3000 to give you access to a massive library of Neural Amp Modeler "
    "(NAM) captures and IRs of real analog gear, created by a global community of musicians.";
inline constexpr const char* finishInBrowser = "Finish signing in in your browser, then come back here.";
inline constexpr const char* noPassword =
    "Browse, favorite and load captures without leaving the pedal. Sign in with your email and a code; there is "
    "no password.";
inline constexpr const char* deletionNotice =
    "Your TONE3000 account belongs to TONE3000. To delete it and its data, email TONE3000 support. You will be "
    "signed out here.";
inline constexpr const char* clickToHear = "Click any capture to hear it. ADD keeps the one playing.";

// The deletion mail's link after "mailto:" and the address.
inline constexpr const char* deletionSubject = "?subject=Delete%20my%20TONE3000%20account";
} // namespace galdris_ui::t3kStrings
