// What this user has agreed to run: presets are code, and a project can come from someone else, so
// the preview runs a preset only once the user has seen its exact text and said yes. The consent is
// kept per text, as its SHA-256, in the user's settings folder; a preset whose text changes by a
// single byte asks again.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "project/Presets.h"

namespace Project {

// The SHA-256 digest of bytes as 64 lowercase hexadecimal digits.
std::string Sha256Hex(const std::string& bytes);

// "$XDG_CONFIG_HOME/fieldloom/trusted-presets" (or under ~/.config); empty when neither is set.
std::string TrustedPresetsPath();

// The digests in the file: one a line, anything else skipped; none when the file is missing or
// cannot be read (then nothing is trusted, and the user is asked).
std::set<std::string> ReadTrustedPresets(const std::string& file);
// Writes the digests, replacing the file atomically (never through a link); raises with the reason.
void WriteTrustedPresets(const std::string& file, const std::set<std::string>& digests);

// Adds the texts' digests to the trusted list in file (TrustedPresetsPath() unless a test gives
// another); what went wrong as a message, empty when the list was written.
std::string TrustPresetTexts(const std::string& file, const std::vector<std::string>& texts);

// The presets the preview would run (those applied to some frames) whose text is not trusted yet.
std::vector<Preset> PresetsToConfirm(const std::vector<Preset>& presets, const std::set<std::string>& trusted);

} // namespace Project
