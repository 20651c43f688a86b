#pragma once
// The window message ids and the posted-message event live in the platform layer so that the
// core's workers can post them too; windows include this.
#include "platform/window_message.h"
