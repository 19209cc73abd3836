#pragma once
// One photo button of the editor: its image shows the button's photo (the same texture that the
// photo slots show), its delete control is shown only while it holds a photo. The button's index
// is its object's name ("0" to "5"; 0 when the name is not a decimal integer).

#include "engine/Reflection.h"
#include "engine/ui/RawImage.h"

class PhotoSelectioButton : public eng::Component {
    GLIMMORA_COMPONENT(PhotoSelectioButton)
public:
    eng::Ref<eng::RawImage> selectedPhoto;
    eng::Ref<eng::GameObject> deletePhotoBtn;

    int index() const;
    // Opens the gallery for this button.
    void photoSelectFromGallery();
    // Removes this button's photo (refused while it is the only one).
    void deleteSelectedPhotoBtn();

    static void reflect(eng::TypeBuilder<PhotoSelectioButton>& t) {
        t.field("selectedPhoto", &PhotoSelectioButton::selectedPhoto)
            .field("deletePhotoBtn", &PhotoSelectioButton::deletePhotoBtn)
            .method("photoSelectFromGallery", &PhotoSelectioButton::photoSelectFromGallery)
            .method("deleteSelectedPhotoBtn", &PhotoSelectioButton::deleteSelectedPhotoBtn);
    }
};
