/*
 * Holds the layout settings and the sizes derived from them, which the endless scroll reads
 * through the getters. Reflection fills in spacing, margins and direction; start computes the
 * rest, so the derived values are usable only after it.
 */
#pragma once
// Lays the children of an endless scroll view's content out in a line (bottom to top, or left to
// right) once, when it starts.

#include <vector>

#include "engine/Reflection.h"
#include "engine/ui/RectTransform.h"

class ScrollContent : public eng::Component {
    GLIMMORA_COMPONENT(ScrollContent)
public:
    eng::Ref<eng::RectTransform> rectTransform;
    std::vector<eng::Ref<eng::RectTransform>> rtChildren;
    // The content's size less its margins, and the first child's size; all 0 until start.
    float width = 0, height = 0, childWidth = 0, childHeight = 0;
    // A margin is taken off both of its sides: 10 makes the area 20 smaller.
    float itemSpacing = 0, horizontalMargin = 0, verticalMargin = 0;
    // Only vertical is a setting; start overwrites horizontal with its opposite.
    bool horizontal = false, vertical = true;

    float ItemSpacing() const { return itemSpacing; }
    float HorizontalMargin() const { return horizontalMargin; }
    float VerticalMargin() const { return verticalMargin; }
    bool Horizontal() const { return horizontal; }
    bool Vertical() const { return vertical; }
    float Width() const { return width; }
    float Height() const { return height; }
    float ChildWidth() const { return childWidth; }
    float ChildHeight() const { return childHeight; }

    void start() override;
    static void reflect(eng::TypeBuilder<ScrollContent>& t) {
        t.field("itemSpacing", &ScrollContent::itemSpacing)
            .field("horizontalMargin", &ScrollContent::horizontalMargin)
            .field("verticalMargin", &ScrollContent::verticalMargin)
            .field("vertical", &ScrollContent::vertical);
    }
};
