/*
 * Enters the app's component types, after the engine's, into the one global type registry. Most
 * features add their own through a register function; the controller, catalog and song request
 * types are added here directly. It must run before a scene is loaded, as runApp does.
 */
#include "app/AppComponents.h"

#include "app/FetchServerData.h"
#include "beats/BeatComponents.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "catalog/Home_cat_button.h"
#include "catalog/HomeContent_ScrollData.h"
#include "catalog/HomeVideo_Data.h"
#include "catalog/InfiniteScroll.h"
#include "catalog/ScrollContent.h"
#include "catalog/SeachContentElemetn.h"
#include "chrome/SongRequest.h"
#include "chrome/ChromeComponents.h"
#include "creations/CreationsComponents.h"
#include "crop/CropComponents.h"
#include "editor/EditorComponents.h"
#include "engine/media/EngineComponents.h"
#include "music/MusicComponents.h"
#include "recording/RecordingComponents.h"
#include "themes/ThemeComponents.h"

void registerAppComponents() {
    eng::registerEngineComponents();
    registerCreationsComponents();
    registerCropComponents();
    registerMusicComponents();
    registerChromeComponents();
    registerRecordingComponents();
    registerBeatComponents();
    registerThemeComponents();
    registerEditorComponents();
    // A new component type needs a line here or in its feature's register function before a scene
    // file can use it.
    auto& types = eng::TypeRegistry::global();
    types.add<FetchServerData>();
    types.add<HomeContent_Cat_Button_Handler>();
    types.add<HomeVideo_Data>();
    types.add<Home_cat_button>();
    types.add<HomeContent_ScrollData>();
    types.add<SeachContentElemetn>();
    types.add<ScrollContent>();
    types.add<InfiniteScroll>();
    types.add<SongRequest>();
}
