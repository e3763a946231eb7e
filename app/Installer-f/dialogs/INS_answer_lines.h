#pragma once
// The answers of a question, one line each: a button and, beside it, the sentence that says what
// it does. Every question lays its answers out this way, so that each line reads
// "[Continue] The installation goes on." in every language.
#include "core/GUI/GUI_layout_builder.h"

#include <cstdint>
#include <string>

// The accent look is the answer that goes on with the work; the plain one every other answer.
enum class INS_answer_look { accent, plain };

// A row "Btn container": the button for the command (200 wide), then the sentence, wrapped, on
// twice the button's share of the width.
void INS_add_answer_line(gui_layout_builder& b, INS_answer_look look, std::int32_t command, const std::string& label,
                         const std::string& text);
