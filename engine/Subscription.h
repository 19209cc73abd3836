#pragma once
// The engine's one subscription type: what every event's subscribe, every control event's
// addListener and every frame listener registration returns. Dropping it ends the registration.
// It is the platform's own type, so that platform services (the video player) hand out the same.

#include "platform/ListenerList.h"
#include "platform/Subscription.h"

namespace eng {

using platform::ListenerList;
using platform::Subscription;

}  // namespace eng
