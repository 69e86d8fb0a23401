// The modal questions the workspace asks before it would lose or replace something ("Save changes to
// clip.ivtc?"): a message and a row of buttons, with Enter taking the button that keeps the user's
// work and Escape the one that goes back.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct PromptButton {
    std::string label;
    std::function<void()> action;
};

struct Prompt {
    std::string title;
    std::string message;
    std::vector<PromptButton> buttons;
    std::size_t enterButton = 0;
    std::size_t escapeButton = 0;
};

// Draws the prompt as a modal window while there is one. When a button is taken (clicked, or by
// Enter or Escape) the prompt is cleared first and then the button's action runs, so the action may
// ask the next question. Returns whether a prompt was shown in this frame.
bool DrawPrompt(std::optional<Prompt>& prompt);
