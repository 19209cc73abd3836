/*
 * Measures the content and its children once, then sets each child's local position along one
 * axis. The children's line starts at the low edge of the area left inside the margins, and the
 * sizes found here are what InfiniteScroll later reads.
 */
#include "catalog/ScrollContent.h"

#include "engine/GameObject.h"

void ScrollContent::start() {
    rectTransform = eng::Ref<eng::RectTransform>(getComponent<eng::RectTransform>());
    rtChildren.clear();
    for (auto& child : gameObject()->children())
        if (auto* rt = child->getComponent<eng::RectTransform>())
            rtChildren.push_back(eng::Ref<eng::RectTransform>(rt));
    const eng::Vec2 size = rectTransform ? rectTransform->size() : eng::Vec2{};
    width = size.x - 2 * horizontalMargin;
    height = size.y - 2 * verticalMargin;
    if (!rtChildren.empty()) {
        // The first child stands for them all: its size sets the step for the whole line.
        const eng::Vec2 first = rtChildren.front()->size();
        childWidth = first.x;
        childHeight = first.y;
    }
    horizontal = !vertical;
    // With height 400, child height 100 and spacing 10, the children land at y -150, -40 and 70.
    for (std::size_t i = 0; i < rtChildren.size(); ++i) {
        eng::Transform& t = rtChildren[i]->gameObject()->transform;
        const float step = static_cast<float>(i);
        if (vertical)
            t.localPosition = {t.localPosition.x, -height / 2 + childHeight / 2 + step * (childHeight + itemSpacing),
                               0};
        else
            t.localPosition = {-width / 2 + childWidth / 2 + step * (childWidth + itemSpacing), t.localPosition.y, 0};
    }
}
