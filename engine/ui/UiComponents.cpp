/*
 * Adds the UI's component classes to the global TypeRegistry in one function, with one template
 * call per class. It keeps no state of its own: the registry that TypeRegistry::global() hands out
 * is what changes.
 */
#include "engine/ui/UiComponents.h"

#include "engine/ui/Button.h"
#include "engine/ui/ActiveSwitch.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ChromaKeyMask.h"
#include "engine/ui/DialogOverlay.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LetterAnimation.h"
#include "engine/ui/RangeSlider.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/ToastOverlay.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIEffect.h"

namespace eng {

// The class is a template argument, so a component added to this list also needs the header that
// declares it included above.
void registerUiComponents() {
    auto& types = TypeRegistry::global();
    types.add<RectTransform>();
    types.add<Canvas>();
    types.add<CanvasGroup>();
    types.add<Mask>();
    types.add<Image>();
    types.add<RawImage>();
    types.add<Text>();
    types.add<Button>();
    types.add<Toggle>();
    // ToggleGroup has no header of its own: Toggle.h declares it beside Toggle.
    types.add<ToggleGroup>();
    types.add<Slider>();
    types.add<RangeSlider>();
    types.add<InputField>();
    types.add<ScrollRect>();
    types.add<RecyclingListView>();
    types.add<ToastOverlay>();
    types.add<DialogOverlay>();
    types.add<ActiveSwitch>();
    types.add<EventTrigger>();
    types.add<HorizontalLayoutGroup>();
    types.add<VerticalLayoutGroup>();
    types.add<UIEffect>();
    types.add<ChromaKeyMask>();
    types.add<LetterAnimation>();
}

}  // namespace eng
