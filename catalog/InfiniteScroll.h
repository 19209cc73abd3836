#pragma once
// An endless scroll view: when the leading child of the content has moved wholly past the view's
// edge (plus a threshold), it is moved to the other end, so a fixed set of children wraps around.

#include "catalog/ScrollContent.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/ScrollRect.h"

// It hears the drags and wheel steps that reach its scroll view (the event system hands them to
// every handler on the object), to know which way the content is going.
class InfiniteScroll : public eng::Component, public eng::DragHandler, public eng::ScrollHandler {
    GLIMMORA_COMPONENT(InfiniteScroll)
public:
    eng::Ref<ScrollContent> scrollContent;
    float outOfBoundsThreshold = 0;
    eng::Ref<eng::ScrollRect> scrollRect;
    eng::Vec2 lastDragPosition{};
    bool positiveDrag = false;

    void start() override;
    void onBeginDrag(eng::PointerEventData& e) override { lastDragPosition = e.position; }
    void onDrag(eng::PointerEventData& e) override;
    void onEndDrag(eng::PointerEventData&) override {}
    void onScroll(eng::PointerEventData& e) override;
    void OnViewScroll();
    // Whether a child has passed the view's edge by the threshold in the current direction.
    bool ReachedThreshold(const eng::GameObject& child) const;

    static void reflect(eng::TypeBuilder<InfiniteScroll>& t) {
        t.field("scrollContent", &InfiniteScroll::scrollContent)
            .field("outOfBoundsThreshold", &InfiniteScroll::outOfBoundsThreshold)
            .method("OnViewScroll", &InfiniteScroll::OnViewScroll);
    }

private:
    void wrap(bool vertical);
    eng::Subscription scrolled_;
};
