#pragma once

// The texts of the update check and its chip.
namespace tovrel::strings
{
inline constexpr const char* chipName = "UPDATE AVAILABLE";
inline constexpr const char* chipTop = "UPDATE";
inline constexpr const char* chipBottom = "AVAILABLE";
inline constexpr const char* chipTooltip = "A newer version is available";
inline constexpr const char* whatChangedIn = "What changed in "; // followed by the offered version
inline constexpr const char* remindLater = "Remind me in 7 days";
inline constexpr const char* userAgent = "Tovrel-Update-Check/1";
} // namespace tovrel::strings
