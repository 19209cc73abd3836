#include "engine/EngineComponents.h"

#include "engine/Button.h"

namespace eng {

void registerEngineComponents() { TypeRegistry::global().add<Button>(); }

}  // namespace eng
