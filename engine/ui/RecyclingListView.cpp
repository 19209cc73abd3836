/*
 * Lays a long list out with a small pool of views. reload() sizes the scroll content, then
 * updateRows() derives the first row in sight from the content's position, assigns a row to each
 * view and has the row source fill those whose row changed. lateUpdate() repeats that assignment,
 * so scrolling needs no event. views_ and viewRows_ run in parallel, and the pool grows on demand
 * but does not shrink.
 */
#include "engine/ui/RecyclingListView.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/Scene.h"

namespace eng {

void RecyclingListView::awake() {
    if (GameObject* t = rowTemplate.get()) t->setActive(false);
}

ScrollRect* RecyclingListView::scroll() const {
    if (ScrollRect* s = scrollRect.get()) return s;
    return getComponent<ScrollRect>();
}

RowSource* RecyclingListView::source() const {
    // A cross-cast, since RowSource is not itself a Component; a set source that does not
    // implement it falls through to the search below.
    if (auto* s = dynamic_cast<RowSource*>(source_.get())) return s;
    if (!gameObject()) return nullptr;
    for (auto& c : gameObject()->components())
        if (auto* s = dynamic_cast<RowSource*>(c.get()); s && !c->isDestroyed()) return s;
    return nullptr;
}

int RecyclingListView::rowOf(const GameObject* view) const {
    for (std::size_t i = 0; i < views_.size(); ++i)
        if (views_[i].get() == view) return viewRows_[i];
    // The same -1 is returned for an idle view and for one outside the pool.
    return -1;
}

GameObject* RecyclingListView::viewForRow(int row) const {
    for (std::size_t i = 0; i < views_.size(); ++i)
        if (viewRows_[i] == row) return views_[i].get();
    return nullptr;
}

void RecyclingListView::reload(int count) {
    rowCount_ = std::max(0, count);
    if (ScrollRect* s = scroll(); s && s->content) {
        RectTransform& c = *s->content;
        // The content hangs from the top of the viewport and is as tall as all rows.
        c.anchorMin = {0, 1};
        c.anchorMax = {1, 1};
        c.pivot = {0.5f, 1};
        const float height = topPadding + rowHeight * static_cast<float>(rowCount_) + bottomPadding;
        // The anchors and pivot above are plain writes; this call lays the content out with them.
        c.setSizeDelta({0, height});
        // Fewer rows than before: scroll back so that the last rows are in sight, not past them.
        RectTransform* view = s->viewport ? s->viewport.get() : RectTransform::of(s->gameObject());
        // With 10 rows of 100 and no padding in a view 300 high, the furthest scroll is 700.
        const float maxScroll = std::max(0.0f, height - (view ? view->rect().height : 0));
        if (c.anchoredPosition.y > maxScroll) {
            c.setAnchoredPosition({c.anchoredPosition.x, maxScroll});
            s->stopMovement();
        }
    }
    // Rebinds everything, as a row number may now stand for other data.
    updateRows(true);
}

void RecyclingListView::refresh() { updateRows(true); }

void RecyclingListView::ensureViews(std::size_t count) {
    ScrollRect* s = scroll();
    GameObject* tmpl = rowTemplate.get();
    // May leave the pool short; updateRows() therefore goes by views_.size(), not by the count it
    // asked for.
    if (!s || !s->content || !tmpl || !scene()) return;
    while (views_.size() < count) {
        GameObject* view = scene()->instantiate(*tmpl, s->content->gameObject());
        view->name = tmpl->name + " " + std::to_string(views_.size());
        RectTransform* rt = view->getComponent<RectTransform>();
        if (!rt) rt = view->addComponent<RectTransform>();
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        rt->sizeDelta = {0, rowHeight};
        views_.push_back(Ref<GameObject>(view));
        // -1 matches no row, so the first assignment binds the view.
        viewRows_.push_back(-1);
    }
}

void RecyclingListView::updateRows(bool rebindAll) {
    ScrollRect* s = scroll();
    if (!s || !s->content || rowHeight <= 0) return;
    RectTransform* viewRt = s->viewport ? s->viewport.get() : RectTransform::of(s->gameObject());
    const float viewHeight = viewRt ? viewRt->rect().height : 0;
    // The two extra views cover rows cut at the edges: 250 / 100 rounds up to 3, giving 5, or
    // fewer if the list is shorter.
    const auto pool =
        static_cast<std::size_t>(std::min(rowCount_, static_cast<int>(std::ceil(viewHeight / rowHeight)) + 2));
    if (pool > views_.size()) {
        ensureViews(pool);
        // A new pool size moves rows between views: row 7 sits in view 2 of 5, but in view 1 of 6.
        rebindAll = true;
    }
    if (views_.empty()) return;
    const std::size_t n = views_.size();
    const float scrolled = s->content->anchoredPosition.y;  // how far the content moved up
    const int first = std::max(0, static_cast<int>(std::floor((scrolled - topPadding) / rowHeight)));
    RowSource* src = source();
    // Row r lives in view r mod n, so a scroll only rebinds the views that wrapped around.
    for (std::size_t i = 0; i < n; ++i) {
        // With n = 5 and first = 7, base is 5: views 0 and 1 would get rows 5 and 6, already
        // passed, so they take 10 and 11, while views 2 to 4 show 7 to 9.
        const int base = first - (first % static_cast<int>(n));
        int row = base + static_cast<int>(i);
        if (row < first) row += static_cast<int>(n);
        GameObject* view = views_[i].get();
        if (!view) continue;
        const bool used = row < rowCount_;
        if (!used) {
            if (view->activeSelf()) view->setActive(false);
            viewRows_[i] = -1;
            continue;
        }
        if (!view->activeSelf()) view->setActive(true);
        if (viewRows_[i] != row || rebindAll) {
            // Recorded before bindRow(), so that rowOf() already answers correctly inside it.
            viewRows_[i] = row;
            if (RectTransform* rt = view->getComponent<RectTransform>()) {
                rt->sizeDelta = {0, rowHeight};
                rt->setAnchoredPosition({0, -(topPadding + rowHeight * static_cast<float>(row))});
            }
            if (src) src->bindRow(*view, row);
        }
    }
}

}  // namespace eng
