// The canvas's scroll bars; see scroll_bars.h.
#include "ui/scroll_bars.h"

#include <algorithm>
#include <cmath>

#include "ui/canvas_claim.h"

namespace pixveil {

namespace {

// Limits an offset to 0 .. range; a NaN offset becomes 0.
float limited(float offset, float range) {
    // Computes where a scroll bar's track and thumb lie, draws them, and turns drags and clicks on
    // the track into a new scroll offset. The arithmetic functions work along one axis on plain
    // numbers, and `scroll_bar` picks the vertical or horizontal values to feed them. Range, thumb
    // position, paging and dragging all rest on `scroll_range`, so they agree on where the end
    // lies. Offsets changed by input pass through `limited` before they are stored in the view.
    return std::fmin(std::fmax(offset, 0.0f), range);
}

}  // namespace

// ---- Arithmetic

float scroll_range(float content, float track_length) {
    // The floor of 1 keeps `scroll_thumb` from dividing by zero when the content fits. Content
    // 1000 on a track of 400 gives 600; content 300 gives 1.
    return std::max(content - track_length, 1.0f);
}

// The thumb's length is the visible share of the content, and its start is the scrolled share of
// the track left over. Content 1000, track 400 from 10 and offset 300 give length 160 and start 10
// + 240 * 0.5 = 130.
ThumbSpan scroll_thumb(float content, float track_length, float track_start, float offset) {
    const float pos = std::clamp(offset / scroll_range(content, track_length), 0.0f, 1.0f);
    const float seen = std::clamp(track_length / content, 0.0f, 1.0f);
    // The outer min wins over the minimum length, so on a track shorter than that the thumb fills
    // the track and does not stick out.
    const float length = std::min(track_length, std::max(seen * track_length, kMinThumbLength));
    return {track_start + std::max(track_length - length, 0.0f) * pos, length};
}

float page_clicked_offset(float offset, float pointer, const ThumbSpan& thumb, float content,
                          float track_length) {
    // Both ends of the thumb count as on it. A page on a track of 400 is 360, so from offset 300
    // with range 600 a click after the thumb gives 660, limited to 600.
    if (pointer < thumb.start) {
        offset -= kPageStepFraction * track_length;
    } else if (pointer > thumb.start + thumb.length) {
        offset += kPageStepFraction * track_length;
    }
    return limited(offset, scroll_range(content, track_length));
}

float dragged_offset(float offset, float pointer_delta, float content, float track_length) {
    // A track of no length cannot be dragged on; it may still hold a drag that began before the
    // view shrank, which then leaves the offset alone rather than dividing by zero.
    if (!(track_length > 0.0f)) return limited(offset, scroll_range(content, track_length));
    // With content 1000 and a track of 400, 10 points of pointer movement scroll by 25. A thumb
    // held at its minimum length travels less than the pointer, since the ratio ignores the
    // thumb's length.
    return limited(offset + pointer_delta * content / track_length,
                   scroll_range(content, track_length));
}

// ---- Layout

bool scroll_bar_shown(const CanvasGeometry& g, ScrollAxis axis) {
    // The margin keeps a fraction of a point from bringing up a bar: a height of 600 in an inner
    // height of 599.6 shows none.
    if (axis == ScrollAxis::Vertical) {
        return float(g.displayed.height) > g.inner.height() + kScrollBarMargin;
    }
    return float(g.displayed.width) > g.inner.width() + kScrollBarMargin;
}

ScreenRect scroll_track(const CanvasGeometry& g, ScrollAxis axis) {
    if (axis == ScrollAxis::Vertical) {
        return {{g.view.max.x - kScrollStripThickness, g.view.min.y},
                {g.view.max.x, g.inner.max.y}};
    }
    return {{g.view.min.x, g.view.max.y - kScrollStripThickness}, {g.inner.max.x, g.view.max.y}};
}

// ---- Drawing and operating one bar

void scroll_bar(ViewState& view, const CanvasGeometry& g, ScrollAxis axis) {
    const bool vertical = axis == ScrollAxis::Vertical;
    const ScreenRect track = scroll_track(g, axis);
    const float content = vertical ? float(g.displayed.height) : float(g.displayed.width);
    const float track_length = vertical ? g.inner.height() : g.inner.width();
    const float track_start = vertical ? g.view.min.y : g.view.min.x;
    // A reference, so the drag and click branches below write straight into the view for either
    // axis.
    float& offset = vertical ? view.scroll_offset.y : view.scroll_offset.x;

    ImDrawList& list = *ImGui::GetWindowDrawList();
    list.AddRectFilled(ImVec2(track.min.x, track.min.y), ImVec2(track.max.x, track.max.y),
                       kTrackColour);

    // Taken from the offset before this frame's input, so a click is judged against the thumb as
    // drawn.
    const ThumbSpan thumb = scroll_thumb(content, track_length, track_start, offset);
    // Across the axis the thumb sits kThumbInset inside the strip's outer edge.
    const float across_end = (vertical ? g.view.max.x : g.view.max.y) - kThumbInset;
    const float across_start = across_end - kThumbThickness;
    const ImVec2 thumb_min =
        vertical ? ImVec2(across_start, thumb.start) : ImVec2(thumb.start, across_start);
    const ImVec2 thumb_max = vertical ? ImVec2(across_end, thumb.start + thumb.length)
                                      : ImVec2(thumb.start + thumb.length, across_end);
    list.AddRectFilled(thumb_min, thumb_max, kThumbColour, kThumbRounding);

    const ClaimedArea area =
        claim_area(track, ImGui::GetID(vertical ? "##canvas_vscroll" : "##canvas_hscroll"),
                   PointerSense::ClickAndDrag);
    const ImGuiIO& io = ImGui::GetIO();
    if (area.dragged) {
        // `MouseDelta` is one frame's movement, so a drag adds up over frames in the stored
        // offset. Movement past an end is dropped by the limit, and reversing scrolls back at
        // once.
        offset = dragged_offset(offset, vertical ? io.MouseDelta.y : io.MouseDelta.x, content,
                                track_length);
    } else if (area.clicked_primary && ImGui::IsMousePosValid()) {
        // Without a valid mouse position ImGui holds a huge negative coordinate, which would count
        // as before the thumb and page back.
        offset = page_clicked_offset(offset, vertical ? io.MousePos.y : io.MousePos.x, thumb,
                                     content, track_length);
    }
}

}  // namespace pixveil
