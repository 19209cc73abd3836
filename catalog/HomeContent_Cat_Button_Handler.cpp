#include "catalog/HomeContent_Cat_Button_Handler.h"

#include <spdlog/spdlog.h>

void HomeContent_Cat_Button_Handler::reflect(eng::TypeBuilder<HomeContent_Cat_Button_Handler>& t) {
    t.method("setButtons", &HomeContent_Cat_Button_Handler::setButtons);
}

void HomeContent_Cat_Button_Handler::Awake() {
    if (!_instance) _instance = eng::Ref<HomeContent_Cat_Button_Handler>(this);
}

void HomeContent_Cat_Button_Handler::setButtons() {
    ++setButtonsCalls_;
    spdlog::info("home catalog: building the lists from the cached catalogs");
}
