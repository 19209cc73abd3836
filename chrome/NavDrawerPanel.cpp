/*
 * Slides the drawer between a closed and an open x position and fades the backdrop with it. start
 * works out both ends from the drawer's width, and the rest relies on them. Open and Close only
 * record a starting point through begin; update does the moving, with _animState 1 for opening, 2
 * for closing and 0 for rest. A drag stops the animation and moves the drawer directly, and its
 * release hands over to Open or Close.
 */
#include "chrome/NavDrawerPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <spdlog/spdlog.h>

#include "chrome/ShareAndRate.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/packages/PackageCache.h"
#include "platform/Toast.h"
#include "platform/SystemLinks.h"

// Fast at first, then slowing towards the end: from 0 to 100, half the time gives 96.875, as
// (-0.5)^5 + 1 is 0.96875. A duration of 0 gives the end value at once.
float NavDrawerPanel::QuintOut(float start, float end, double time, double duration) {
    const double t = duration > 0 ? std::clamp(time, 0.0, duration) / duration : 1.0;
    if (t <= 0) return start;
    if (t >= 1) return end;
    const double u = t - 1;
    return static_cast<float>(start + (end - start) * (u * u * u * u * u + 1));
}

std::string NavDrawerPanel::MyEscapeURL(const std::string& url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, so a UTF-8 "é" becomes "%C3%A9". They must be unsigned: a negative char is
    // not valid for isalnum and would index hex wrongly.
    for (unsigned char c : url) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += "%20";  // form escaping writes "+", which mail apps would show as it is
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Subject and body are escaped so that a "&" in them cannot start another field; the mail address
// is inserted as it is.
std::string NavDrawerPanel::songRequestLink(const std::string& mail) {
    return "mailto:" + mail + "?subject=" + MyEscapeURL(SongRequestSubject) + "&body=" + MyEscapeURL(SongRequestBody);
}

void NavDrawerPanel::awake() {
    if (eng::Text* v = versionText.get()) v->text = versionLabel(AppVersion);
}

void NavDrawerPanel::start() {
    const float width = rect() ? rect()->rect().width : 0;
    // _maxPosition is the open end, not the larger number: a width of 600 gives 300 open and -300
    // closed on the left, and the reverse on the right.
    _maxPosition = width * (_navigationType == ENavigation::Left ? 0.5f : -0.5f);
    _minPosition = -_maxPosition;
    RefreshBackgroundSize();
    if (_openOnStart) {
        Open();
        return;
    }
    setBackdropShown(false);
    if (rect()) rect()->setAnchoredPosition({_minPosition, rect()->anchoredPosition.y});
    if (_darkenBackground) setBackdropAlpha(0);
}

// Stretches the backdrop to the canvas width and keeps its height. Repeated at each opening and
// drag, so a changed canvas size is picked up.
void NavDrawerPanel::RefreshBackgroundSize() {
    eng::Image* img = _imgBackground.get();
    auto* backRect = img ? img->gameObject()->getComponent<eng::RectTransform>() : nullptr;
    const auto* canvasRect = _canvas ? _canvas->gameObject()->getComponent<eng::RectTransform>() : nullptr;
    if (!backRect || !canvasRect) return;
    backRect->setSize({canvasRect->rect().width, backRect->rect().height});
    if (_navigationType == ENavigation::Right)
        img->gameObject()->transform.localPosition = {rect() ? rect()->rect().width * -0.5f : 0, 0, 0};
}

void NavDrawerPanel::setBackdropShown(bool shown) {
    if (eng::Image* img = _imgBackground.get()) img->gameObject()->setActive(shown);
    if (eng::GameObject* layer = _panelLayer.get()) layer->setActive(shown);
}

float NavDrawerPanel::backdropAlpha() const {
    eng::Image* img = _imgBackground.get();
    auto* g = img ? img->gameObject()->getComponent<eng::CanvasGroup>() : nullptr;
    return g ? g->alpha : 0;
}

void NavDrawerPanel::setBackdropAlpha(float a) {
    eng::Image* img = _imgBackground.get();
    if (auto* g = img ? img->gameObject()->getComponent<eng::CanvasGroup>() : nullptr) g->alpha = a;
}

// Starts from wherever the drawer and backdrop are now, so a Close halfway through an opening
// turns back without a jump.
void NavDrawerPanel::begin(int state) {
    if (rect()) _currentPos = rect()->anchoredPosition;
    _currentBackgroundAlpha = backdropAlpha();
    _animStartTime = eng::Time::realtimeSinceStartup();
    _animDeltaTime = 0;
    _animState = state;
}

void NavDrawerPanel::Open() {
    RefreshBackgroundSize();
    setBackdropShown(true);
    begin(1);
}

// The backdrop stays active here; update hides it when the slide has ended.
void NavDrawerPanel::Close() { begin(2); }

void NavDrawerPanel::BackgroundTap() {
    if (_tapBackgroundToClose) Close();
}

// An opening or dragged drawer counts as open, a closing one does not.
bool NavDrawerPanel::isOpen() const {
    const eng::GameObject* layer = _panelLayer.get();
    return layer && layer->activeSelf() && _animState != 2;
}

void NavDrawerPanel::update() {
    eng::RectTransform* r = rect();
    if (!r) return;
    if (_animState == 1 || _animState == 2) {
        const bool opening = _animState == 1;
        const float target = opening ? _maxPosition : _minPosition;
        const float targetAlpha = opening ? 1.f : 0.f;
        _animDeltaTime = eng::Time::realtimeSinceStartup() - _animStartTime;
        if (_animDeltaTime <= _animationDuration) {
            r->setAnchoredPosition(
                {QuintOut(_currentPos.x, target, _animDeltaTime, _animationDuration), _currentPos.y});
            if (_darkenBackground)
                setBackdropAlpha(QuintOut(_currentBackgroundAlpha, targetAlpha, _animDeltaTime, _animationDuration));
        } else {
            // Past the duration the exact target is set, since the last animated frame will
            // usually fall short of it.
            r->setAnchoredPosition({target, _currentPos.y});
            if (_darkenBackground) setBackdropAlpha(targetAlpha);
            if (!opening) setBackdropShown(false);
            _animState = 0;
        }
    }
    // The ends are sorted because on the right the open end is the smaller. This also brings back
    // a drawer dragged beyond either end.
    const float lo = std::min(_minPosition, _maxPosition), hi = std::max(_minPosition, _maxPosition);
    const float x = r->anchoredPosition.x;
    if (x < lo || x > hi) r->setAnchoredPosition({std::clamp(x, lo, hi), r->anchoredPosition.y});
}

void NavDrawerPanel::onBeginDrag(eng::PointerEventData&) {
    RefreshBackgroundSize();
    // Stops a running slide, which would otherwise pull against the finger in update.
    _animState = 0;
    // Cleared so that a release without movement is not judged by the previous drag.
    lastDragDelta_ = 0;
    setBackdropShown(true);
}

void NavDrawerPanel::onDrag(eng::PointerEventData& e) {
    eng::RectTransform* r = rect();
    if (!r) return;
    lastDragDelta_ = e.delta.x;
    // The finger moves in screen pixels; the drawer's position is in canvas units.
    const float scale = _canvas && _canvas->scaleFactor() > 0 ? _canvas->scaleFactor() : 1;
    // At a scale of 1.5, 30 pixels move the drawer 20 units.
    const float x = r->anchoredPosition.x + e.delta.x / scale;
    r->setAnchoredPosition({x, r->anchoredPosition.y});
    // The alpha is the opened share of the way: with ends at -300 and 300, x 0 gives 0.5. Equal
    // ends, as with a width of 0, would divide by zero.
    if (_darkenBackground && _maxPosition != _minPosition)
        setBackdropAlpha(std::clamp(1 - (_maxPosition - x) / (_maxPosition - _minPosition), 0.f, 1.f));
}

// The last movement decides a flick by its direction; a release without one goes to the
// nearer end.
void NavDrawerPanel::onEndDrag(eng::PointerEventData&) {
    const eng::RectTransform* r = rect();
    const float x = r ? r->anchoredPosition.x : 0;
    const float d = lastDragDelta_;
    bool open = false;
    // The right drawer opens towards smaller x, so its comparisons are turned round. Without a
    // flick, x 100 between -300 and 300 opens a left drawer (400 > 200) and closes a right one;
    // the exact middle closes both.
    if (_navigationType == ENavigation::Left)
        open = std::abs(d) >= 0.5f ? d > 0.5f : x - _minPosition > _maxPosition - x;
    else
        open = std::abs(d) >= 0.5f ? d < 0.5f : x - _minPosition < _maxPosition - x;
    if (open)
        Open();
    else
        Close();
}

// Where the system cannot open an address, SystemLinks shows it in a toast instead.
void NavDrawerPanel::openOrShow(const std::string& url) { platform::SystemLinks::openUrl(url); }

void NavDrawerPanel::rateUs() { ShareAndRate::rateUs(); }

void NavDrawerPanel::shareApp() { ShareAndRate::shareApp(); }

void NavDrawerPanel::requestForSong() { openOrShow(songRequestLink(songRequestMail)); }

void NavDrawerPanel::privacyPolicy() { openOrShow(privacyPolicyUrl); }

// Empties the engine's asset-package cache; nothing here touches the app's own download folders.
void NavDrawerPanel::removeCache() {
    eng::PackageCache::setCompressed(true);
    eng::PackageCache::clear();
    spdlog::info("asset-package cache cleared");
    platform::Toast::show("Cache cleared");
}
