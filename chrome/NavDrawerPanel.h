#pragma once
// The side menu (navigation drawer). The component sits on the drawer's sliding rectangle; its
// backdrop darkens the screen behind it in step with the slide, and a tap on the backdrop closes
// it. Open() and Close() slide it over _animationDuration seconds of real time with a quintic
// ease-out, from wherever it is (an opening that interrupts a closing never jumps); a drag moves
// it with the finger and the release decides: a flick opens or closes it by its direction, a slow
// release goes to the nearer end. Its menu actions: rate, share, a song request by mail, the
// privacy page, clearing the asset-package cache.

#include <array>
#include <string>

#include "engine/Reflection.h"
#include "engine/input/PointerHandlers.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiFieldCodecs.h"

enum class ENavigation { Left = 0, Right = 1 };
inline constexpr std::array<const char*, 2> ENavigationNames{"Left", "Right"};
template <>
struct eng::FieldCodec<ENavigation> : eng::NamedEnumCodec<ENavigation, ENavigationNames> {};

class NavDrawerPanel : public eng::Component, public eng::DragHandler {
    GLIMMORA_COMPONENT(NavDrawerPanel)
public:
    static constexpr const char* AppVersion = "1.0";
    static constexpr const char* SongRequestSubject = "Tunewisp Video: Song Request";
    static constexpr const char* SongRequestBody = "Song Name: /r/n Movie Name: /r/n Song Link(if you have): ";

    eng::Ref<eng::Image> _imgBackground;  // the backdrop; its canvas group's alpha darkens the screen
    eng::Ref<eng::GameObject> _panelLayer;
    eng::Ref<eng::Canvas> _canvas;
    ENavigation _navigationType = ENavigation::Left;
    bool _darkenBackground = true;
    bool _tapBackgroundToClose = true;
    bool _openOnStart = false;
    float _animationDuration = 0.5f;
    eng::Ref<eng::Text> versionText;
    // Addresses the menu opens (settings of the scene). Rating and sharing go through
    // ShareAndRate, the same from every screen; packageIdentifier and storePagePrefix stay
    // readable for the scenes that set them.
    std::string privacyPolicyUrl, songRequestMail, packageIdentifier, storePagePrefix;

    int _animState = 0;  // 0 idle, 1 opening, 2 closing
    float _maxPosition = 0, _minPosition = 0;
    double _animStartTime = 0, _animDeltaTime = 0;
    eng::Vec2 _currentPos{};
    float _currentBackgroundAlpha = 0;

    void Open();
    void Close();
    void BackgroundTap();
    void rateUs();
    void shareApp();
    void requestForSong();
    void privacyPolicy();
    void removeCache();

    // "V: " and the version.
    static std::string versionLabel(const std::string& version) { return "V: " + version; }
    // Form-value escaping with "%20" for spaces.
    static std::string MyEscapeURL(const std::string& url);
    // The song request mail link for an address.
    static std::string songRequestLink(const std::string& mail);
    // start + (end - start) × the quintic ease-out of time / duration (clamped).
    static float QuintOut(float start, float end, double time, double duration);
    bool isOpen() const;
    // Whether the drawer is still sliding shut (a panel opened over it waits for this).
    bool isClosing() const { return _animState == 2; }

    void onBeginDrag(eng::PointerEventData& e) override;
    void onDrag(eng::PointerEventData& e) override;
    void onEndDrag(eng::PointerEventData& e) override;

    void awake() override;
    void start() override;
    void update() override;

    static void reflect(eng::TypeBuilder<NavDrawerPanel>& t) {
        t.field("_imgBackground", &NavDrawerPanel::_imgBackground)
            .field("_panelLayer", &NavDrawerPanel::_panelLayer)
            .field("_canvas", &NavDrawerPanel::_canvas)
            .field("_navigationType", &NavDrawerPanel::_navigationType)
            .field("_darkenBackground", &NavDrawerPanel::_darkenBackground)
            .field("_tapBackgroundToClose", &NavDrawerPanel::_tapBackgroundToClose)
            .field("_openOnStart", &NavDrawerPanel::_openOnStart)
            .field("_animationDuration", &NavDrawerPanel::_animationDuration)
            .field("versionText", &NavDrawerPanel::versionText)
            .field("privacyPolicyUrl", &NavDrawerPanel::privacyPolicyUrl)
            .field("songRequestMail", &NavDrawerPanel::songRequestMail)
            .field("packageIdentifier", &NavDrawerPanel::packageIdentifier)
            .field("storePagePrefix", &NavDrawerPanel::storePagePrefix)
            .method("Open", &NavDrawerPanel::Open)
            .method("Close", &NavDrawerPanel::Close)
            .method("BackgroundTap", &NavDrawerPanel::BackgroundTap)
            .method("rateUs", &NavDrawerPanel::rateUs)
            .method("shareApp", &NavDrawerPanel::shareApp)
            .method("requestForSong", &NavDrawerPanel::requestForSong)
            .method("privacyPolicy", &NavDrawerPanel::privacyPolicy)
            .method("removeCache", &NavDrawerPanel::removeCache);
    }

private:
    void RefreshBackgroundSize();
    void begin(int state);
    void setBackdropShown(bool shown);
    float backdropAlpha() const;
    void setBackdropAlpha(float a);
    eng::RectTransform* rect() const { return gameObject()->getComponent<eng::RectTransform>(); }
    // Opens an address, or shows it in a toast when nothing can open it.
    static void openOrShow(const std::string& url);
    float lastDragDelta_ = 0;
};
