#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlo {

// The trigger session's mirror of what the user just typed into the focused field, so a trigger is
// found even where the field's text cannot be read. Only the last 128 characters are kept, and the
// text never leaves memory: nothing here is logged or stored. Main thread.
class KeystrokeBuffer {
public:
    static constexpr std::size_t kCapacity = 128; // characters (grapheme clusters)

    [[nodiscard]] const std::string &text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    void clear() { text_.clear(); }
    [[nodiscard]] bool empty() const { return text_.empty(); }

    // Appends, then keeps the last 128 characters.
    void append(std::string_view typed);
    // Removes the last character (a plain Delete).
    void removeLastCharacter();
    // Cuts back to just after the last occurrence of `trigger` (canonically equivalent forms
    // match); empty when `trigger` is empty or absent. The session does not use it: the desktop's
    // toolkits differ on what Alt+BackSpace deletes, so that key clears the buffer instead.
    void truncateAfterLast(std::string_view trigger);
    // Cuts back to just after the last line break; empty when there is none. Not used by the
    // session either: Ctrl+BackSpace deletes a word in the desktop's toolkits (deleteLastWord).
    void deleteCurrentLine();
    // Ctrl+BackSpace in the desktop's toolkits: removes the last word.
    void deleteLastWord() { text_ = withoutLastWord(text_); }

    // `text` without its last word as Linux toolkits delete it: trailing white space, then either a
    // run of letters, numbers and underscores, or a run of other characters (":smi" -> ":", ":" ->
    // "", "hi :" -> "hi "). Marks stay with the character they follow.
    [[nodiscard]] static std::string withoutLastWord(std::string_view text);

private:
    std::string text_;
};

} // namespace tavlo
