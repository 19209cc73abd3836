#pragma once
// A vertical list whose rows are a few reused views: only the rows in sight (and one either
// side) have a view, made from rowTemplate under the scroll view's content; scrolling hands a
// view that left the top to the row coming in at the bottom, and the other way round. The row
// source (a component on the same object that implements RowSource, or one set by code) fills
// a view for a row number. reload(count) sets the row count and fills the visible rows again,
// with the same views.

#include <vector>

#include "engine/Reflection.h"
#include "engine/ui/ScrollRect.h"

namespace eng {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual void bindRow(GameObject& rowView, int row) = 0;
};

class RecyclingListView : public Component {
    GLIMMORA_COMPONENT(RecyclingListView)
public:
    Ref<GameObject> rowTemplate;  // kept inactive; views are copies of it
    float rowHeight = 100;
    float topPadding = 0, bottomPadding = 0;
    Ref<ScrollRect> scrollRect;  // unset: the one on this object

    int rowCount() const { return rowCount_; }
    void reload(int count);
    // Fills the visible rows again (their data changed).
    void refresh();
    void setRowSource(Component* source) { source_ = Ref<Component>(source); }

    // The views made so far, and the row each shows (-1: none).
    const std::vector<Ref<GameObject>>& rowViews() const { return views_; }
    int rowOf(const GameObject* view) const;
    GameObject* viewForRow(int row) const;

    void awake() override;
    void lateUpdate() override { updateRows(false); }

    static void reflect(TypeBuilder<RecyclingListView>& t) {
        t.field("rowTemplate", &RecyclingListView::rowTemplate)
            .field("rowHeight", &RecyclingListView::rowHeight)
            .field("topPadding", &RecyclingListView::topPadding)
            .field("bottomPadding", &RecyclingListView::bottomPadding)
            .field("scrollRect", &RecyclingListView::scrollRect)
            .method("refresh", &RecyclingListView::refresh);
    }

private:
    ScrollRect* scroll() const;
    RowSource* source() const;
    void updateRows(bool rebindAll);
    void ensureViews(std::size_t count);

    int rowCount_ = 0;
    std::vector<Ref<GameObject>> views_;
    std::vector<int> viewRows_;
    Ref<Component> source_;
};

}  // namespace eng
