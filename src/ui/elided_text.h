// Shortening a text to a width: whole characters from its start, then "…", so that a message
// keeps to one line. Measuring is the caller's (the toolkit's font), so the rule is tested
// without one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pixveil {

// `text` itself when measure(text) fits `width`; otherwise its longest start of whole UTF-8
// characters that still fits with "…" after it, and the "…" (just "…" when nothing more fits).
// A line break ends the shown text as if the rest did not fit.
std::string elided_text(std::string_view text, float width,
                        const std::function<float(std::string_view)>& measure);

}  // namespace pixveil
